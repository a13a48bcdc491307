// What the diagram and document builders ask of the drawing components,
// which live in a higher layer: a component's user parameters and the Word
// document, through TK_QzCompUserParsHooks and TK_QzWordDocHooks
// (atlas/hooks.h). Tests install a fake component and a recording document.
// Until they are filled no component has user parameters and no word
// processor is found.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

class TK_RArray;
class TN_UDBase;

// Through the user-parameter hooks; nil / nothing without them or a
// component.
TK_RArray* K_QzGetUserPar(TN_UDBase* comp, const std::string& name);
void K_QzSetUserParStr(TN_UDBase* comp, const std::string& name, const std::string& value);
void K_QzSetUserParInt(TN_UDBase* comp, const std::string& name, int32_t value);
// Sets the first element of the named parameter from a text (the script
// value reader, by the array's element type); false when the component has
// no such parameter or the text does not read.
bool K_QzSetUserParFromText(TN_UDBase* comp, const std::string& name, const std::string& text);

// One Word document being written.
class TK_QzWordDoc {
public:
  virtual ~TK_QzWordDoc() = default;
  // Whether the fragment can open a document: a Word fragment component
  // whose document parameter is set. The base accepts any component.
  virtual bool FragmentReady(TN_UDBase* fragm) { return fragm != nullptr; }
  // Starts the document with the fragment, the full file name and the Word
  // mode; false when no suitable word processor was found (nothing started).
  virtual bool Begin(TN_UDBase* fragm, const std::string& fileName, uint8_t mode) = 0;
  // Runs or draws the component into the document.
  virtual void AddComp(TN_UDBase* comp) = 0;
  // A name=value of the context handed to the word processor ("LeftHeader").
  virtual void SetParamValue(const std::string& name, const std::string& value) = 0;
  // Ends the document: the closing step (contents), saving.
  virtual void Finish() = 0;
};
// A new document from the Word-document hook; without it (or when it makes
// none) a document that finds no word processor.
std::unique_ptr<TK_QzWordDoc> K_NewQzWordDoc();
