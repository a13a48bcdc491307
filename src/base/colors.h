// Colour helpers of the N_ modules (colours 0x00BBGGRR, red in the low
// byte): 16-bit 5-6-5 colours, mixing two colours, random colours from a
// colour box, and the standard colour tables that the drawing library fills
// at start-up (draw/draw_globals).
#pragma once
#include <cstdint>

#include <string>

#include "base/array_types.h"

// 5-6-5 word: red bits 0..4, green 5..10, blue 11..15.
uint16_t N_ColorTo16Bit(int32_t AColor);
int32_t N_16BitToColor(uint16_t AWord);
int32_t N_RoundColorTo16Bit(int32_t AColor);
// Every component Round((1 - ACoef) * c1 + ACoef * c2), halves to even,
// limited to 0..255.
int32_t N_MixColors(int32_t AColor1, int32_t AColor2, double ACoef);
// Writes ANum colours drawn or enumerated from the box spanned by the two
// colours (modes 0..4); draws come from the process-wide generator.
void N_GenRandomColors(int32_t AMode, int32_t AColor1, int32_t AColor2, int32_t* APColors, int32_t ANum);
// The standard colour tables, filled by the drawing library at start-up:
// table 0 the 125-colour cube, table 1 the eight basic colours, table 2
// random colours.
extern TN_AIArray N_StdColors;
// Colour AIndex mod length of table 1 (AFlags bit 4) or table 0.
int32_t N_GetStdColor(int32_t AIndex, int32_t AFlags);
// The colour as an HTML colour between double quotes: "#RRGGBB".
std::string N_ColorToQuotedHTMLStr(int32_t AColor);
