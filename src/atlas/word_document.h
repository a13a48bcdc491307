// The Word document builder: prints a published atlas as one document. It
// walks the web folders, window groups and windows in order, gives every
// printed object a numbered section with its names, lets the drawing
// component of the object's kind produce its pages (maps, diagrams, tables)
// and finally lets the word processor build the table of contents. Used by
// the web-site editor and the script routine "CreateMSDoc".
//
// The document and the components' parameters come through
// document_services.h. Until the components layer installs a real document
// none is found, and every run ends with "Отсутствует нужная версия MS Word.
// Создание документа прервано." and -1.
//
// Word-parameters record (TK_QzMSWDVAttrs, byte offsets): 0 document
// fragment, 4 level components (array), 8 group, 12 cartogram group, 16
// cartogram, 20 presentation index, 24 / 28 diagram and its data, 32 / 36
// table and its data, 40 / 44 vector diagram and its data, 48 Word mode.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "atlas/diagram_builder.h"
#include "base/message_sink.h"
#include "platform/strings.h"

class TN_UDBase;
class TK_QzWordDoc;
class TK_UDQzWCartWin;

class TK_MSWDocBuilder {
public:
  TK_MSWDocBuilder();
  ~TK_MSWDocBuilder();
  TK_MSWDocBuilder(const TK_MSWDocBuilder&) = delete;
  TK_MSWDocBuilder& operator=(const TK_MSWDocBuilder&) = delete;

  // Messages (text in CP1251, level 0 information, 1 warning, 2 error).
  TK_MessageSink OnMessage;
  // Checked between the children of every container; set it (from the
  // message sink or a progress hook) to end the walk.
  bool StopFlag = false;
  // Level-1 messages count as errors.
  bool CountWarnings = false;
  int32_t ColorPathInd = 0;

  // Root: the top web folder; first number 0 means 1; paramsObj: the
  // Word-parameters object (a TK_QzMSWDVAttrs record array); docFile is
  // resolved against the file environment's "OutFiles". -1 when no document
  // was started, else the number of errors and counted warnings.
  int32_t CreateDocument(TN_UDBase* root, const std::string& title, int32_t firstNumber, TN_UDBase* paramsObj,
                         const std::string& docFile);
  // The same with the arguments a web-site object holds (TK_QzWebSite): the
  // first child's first child, the title, the first section number, the
  // Word-parameters object and the document file. -1 for anything but a
  // site with a first child.
  int32_t CreateSiteDocument(TN_UDBase* site);

  void AddMessage(const std::string& text, int32_t level);
  int32_t ErrCount() const { return errCount_; }
  // A document is being made (a second start meanwhile answers -1 and
  // changes nothing).
  bool Running() const { return running_; }

private:
  struct Params {
    TN_UDBase* DocFragm = nullptr;
    std::vector<TN_UDBase*> LevelComps;
    TN_UDBase *GroupComp = nullptr, *CartGroupComp = nullptr, *CartComp = nullptr;
    int32_t PresentInd = 0;
    TN_UDBase *DiagComp = nullptr, *DiagDataComp = nullptr, *TableComp = nullptr, *TableDataComp = nullptr;
    TN_UDBase *VDiagComp = nullptr, *VDiagDataComp = nullptr;
    uint8_t WordMode = 0;
  };
  // The numbering and names of one printed section.
  struct Section {
    std::string NumText, ShortName, FullName;
  };

  int32_t AddContent(TN_UDBase* container, const std::string& prefix, int32_t firstNumber);
  void AddObject(TN_UDBase* obj, TN_UDBase* parent, int32_t index, const std::string& prefix, int32_t& number);
  TN_UDBase* ComponentOf(TN_UDBase* obj) const;
  void SetSectionNames(TN_UDBase* comp, const Section& s, TN_UDBase* container);
  void ShortFullNames(TN_UDBase* obj, TN_UDBase* parent, int32_t index, std::string& shortName,
                      std::string& fullName) const;
  // A map's legend for its component, as its prepared layer gives it: the
  // string "LegendHeader", the string array "LegendTexts" and the colour
  // array "LegendColors" (each only where the component has it).
  void SetLegend(TN_UDBase* comp, const TK_UDQzWCartWin* win);
  // Loads the diagram builder with the rows of the window's section.
  void LoadWindowRows(TN_UDBase* win);
  // Builds a data component: the group's name=value list, the header text,
  // the rows given (all when count is 0).
  void BuildData(TN_UDBase* dataComp, const std::string& header, int32_t colorPathInd, int32_t rowCount,
                 const int32_t* rowInds);
  int32_t CountWindows(TN_UDBase* container) const;
  void StepProgress();

  Params p_;
  std::unique_ptr<TK_QzWordDoc> doc_;
  int32_t errCount_ = 0;
  bool running_ = false;
  int32_t level_ = 1;
  std::string fullNames_[11], shortNames_[11];
  TN_UDBase* diagWin_ = nullptr;      // the remembered diagram of the current window group
  bool vdiagMatch_ = false;           // the current cartogram group matches that diagram
  p3::TStringList nvList_;            // the current window group's name=value list
  int32_t winCount_ = 0, progress_ = 0;
  TK_QzLDiagramAndTableBuilder1 diagBuilder_{1};
};

// Installs "CreateMSDoc" into the script routines' atlas hooks.
void K_InstallMSDocHooks();
