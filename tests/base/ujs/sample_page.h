// A deterministic stand-in for a data page of the published atlas: an HTML
// head and script statements that add tables of named rows with numbers
// (Cyrillic names, CP1251), lines ended by CR LF. Used by the unpacker check
// and the packer benchmarks.
#pragma once
#include <cstdint>
#include <random>
#include <string>

#include "platform/format.h"
#include "platform/text.h"

inline std::string P3SamplePage(size_t bytes, uint32_t seed = 1) {
  static const char* const words[] = {
      "Московская", "область", "район", "город", "Тверская", "Новгородская", "Псков", "Смоленск", "Калуга",
      "население", "площадь", "плотность", "доля", "сельское", "городское", "мужчины", "женщины", "Всего",
      "Ярославская", "Владимир", "Рязань", "Тула", "Орел", "Курск", "Белгород", "Воронеж", "Липецк"};
  static const char* const units[] = {"тыс. чел.", "кв. км", "чел. на кв. км", "%", "руб."};
  std::mt19937 rng(seed);
  auto word = [&] { return p3::Ru(words[rng() % std::size(words)]); };
  std::string s;
  s.reserve(bytes + 4096);
  s += "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">\r\n";
  s += "<script language=\"javaScript\">\r\n";
  int table = 0;
  while (s.size() < bytes) {
    int cols = 2 + int(rng() % 5), rows = 5 + int(rng() % 40);
    s += p3::Format("AD0.AddObj('T%d', new K_Table(\r\n  [", table++);
    for (int c = 0; c < cols; ++c) s += (c ? ", '" : "'") + word() + " (" + p3::Ru(units[rng() % std::size(units)]) + ")'";
    s += "],\r\n  [\r\n";
    for (int r = 0; r < rows; ++r) {
      s += "    ['" + word() + " " + word() + "'";
      for (int c = 0; c < cols; ++c) {
        uint32_t v = rng();
        if (v % 7 == 0)
          s += ", null";
        else
          s += p3::Format(", %d.%d", int(v % 100000), int(v / 100000 % 10));
      }
      s += r + 1 < rows ? "],\r\n" : "]\r\n";
    }
    s += "  ], {Color:0x" + p3::IntToHex(int64_t(rng() % 0x1000000), 6) + ", Visible:true}));\r\n";
  }
  s += "</script></head><body></body></html>\r\n";
  return s;
}
