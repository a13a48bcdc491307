// What the diagram and document builders ask of the drawing components,
// which live in a higher layer: a component's user parameters and the Word
// document. The components layer installs both at start-up; tests install a
// fake component and a recording document. Until then no component has user
// parameters and no word processor is found.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TK_RArray;
class TN_UDBase;

// The user parameters of a drawing component, looked up by name.
class TK_QzCompUserPars {
public:
  virtual ~TK_QzCompUserPars() = default;
  // The record array holding the named parameter's value; nil when the
  // component (or a nil one) has no parameter of that name. The array stays
  // the component's.
  virtual TK_RArray* GetUserParValue(TN_UDBase* comp, const std::string& name) = 0;
  // Set a String or an Integer parameter; a missing one is left alone.
  virtual void SetUserParStr(TN_UDBase* comp, const std::string& name, const std::string& value) = 0;
  virtual void SetUserParInt(TN_UDBase* comp, const std::string& name, int32_t value) = 0;
};
// The installed parameters (not owned; nil uninstalls).
void K_SetQzCompUserPars(TK_QzCompUserPars* pars);
TK_QzCompUserPars* K_QzCompUserPars();
// Through the installed parameters; nil / nothing without them or a component.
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
using TK_QzWordDocFactory = std::function<std::unique_ptr<TK_QzWordDoc>()>;
// Installs the maker of documents; an empty one puts back the default,
// whose documents find no word processor.
void K_SetQzWordDocFactory(TK_QzWordDocFactory factory);
std::unique_ptr<TK_QzWordDoc> K_NewQzWordDoc();
