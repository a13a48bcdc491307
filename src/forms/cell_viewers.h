// Cell viewers and editors of the record-array grid: the base classes
// TK_RAFViewer, TK_RAFEditor and TK_RAFEditor1, the two name registries
// that create them, the defaults chosen by field type, the data-tree
// reference viewers and the frame side they ask (TK_RAFrameHost). Column
// builders, the data adapter and the grid frame use them; the concrete
// viewers and editors register themselves under their names at start-up.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "forms/frame_descriptions.h"

class TN_UDBase;

// A rectangle in pixels, right and bottom exclusive.
struct TK_RAFRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// Where a viewer draws one cell; colours are $00BBGGRR. The grid frame
// implements it over a QPainter, tests record the calls.
class TK_RAFCanvas {
public:
  virtual ~TK_RAFCanvas() = default;
  virtual void FillRect(const TK_RAFRect& r, int32_t color) = 0;
  virtual void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width, int32_t color) = 0;
  // hAlign 1 left, 2 centre, 3 right; vAlign 1 top, 2 centre, 3 bottom. The
  // text is shortened with "..." when it does not fit between the margins.
  virtual void Text(const TK_RAFRect& r, const std::string& text, int32_t hAlign, int32_t vAlign, int32_t color,
                    int32_t margin) = 0;
  virtual void Icon(int32_t index, int32_t x, int32_t yCentre) = 0;
  // The brush colour the cell is filled with when no colour is applied.
  virtual int32_t BrushColor() const = 0;
};

// The frame side a viewer or an editor asks: modes, the shared reference
// viewer, the cell margin, the value-to-text conversion.
class TK_RAFrameHost {
public:
  virtual ~TK_RAFrameHost() = default;
  virtual const TK_RAFrModeFlags& GetModes() const = 0;
  virtual TK_RAFViewer* GetRefViewer() = 0;
  virtual int32_t GetCellMargin() const { return 4; }
  // Mode 0 for base types and sets, 100 for other user-defined types.
  virtual void ValueToText(const void* data, TK_SPLDataType type, std::string& text, const std::string& format);
};

// The shared icon list of the buttons form, as far as viewers need it: the
// icon width and count (set by the window side; 0 without it).
struct TK_RAFIconList {
  int32_t Width = 0;
  int32_t Count = 0;
};
TK_RAFIconList& K_RAFIconList();

class TK_RAFViewer {
public:
  TK_RAFViewer() = default;
  virtual ~TK_RAFViewer() = default;
  TK_RAFViewer(const TK_RAFViewer&) = delete;
  TK_RAFViewer& operator=(const TK_RAFViewer&) = delete;

  TK_RAFrameHost* Frame = nullptr;
  uint8_t UseFixedText = 0;
  std::string FixedText;
  int32_t IconWidth = 0;
  int32_t IconIndex = 0;
  std::string ClassName = "TK_RAFViewer";  // the class's name; the registry sets it
  // The name it was created under (K_CreateRAFViewer / K_CreateRAFEditor)
  // and the parameter text it was given by name: what a copy of its column
  // is made from.
  std::string RegName, RegParams;

  // state bit 0: the cell is selected.
  virtual void DrawCell(const void* data, TK_RAFColumn& column, TK_RAFCanvas& canvas, int32_t state,
                        const TK_RAFRect& rect, int32_t row, int32_t col);
  // hAlign may be null.
  virtual void GetText(const void* data, TK_RAFColumn& column, std::string& text, uint8_t* hAlign, int32_t row,
                       int32_t col);
  virtual void SetContext(std::string_view params);
  virtual bool IfUseViewer(int32_t dataCol, int32_t dataRow, const TK_RAFColumn& column) { return true; }
  virtual bool IsEditor() const { return false; }
  void SetIconWidth();
};

class TK_RAFEditor : public TK_RAFViewer {
public:
  TK_RAFEditor() { ClassName = "TK_RAFEditor"; }
  void SetContext(std::string_view params) override {}
  bool IsEditor() const override { return true; }
  // The base editor opens the nested record-array editor through the
  // edit-function registry (see the grid frame); true when the value changed.
  virtual bool Edit(void* data);
  virtual bool CanUseEditor(int32_t dataCol, int32_t dataRow, const TK_RAFColumn& column) { return true; }
  virtual void HideInlineEditor() {}
};

// Refuses the cells of disabled columns.
class TK_RAFEditor1 : public TK_RAFEditor {
public:
  TK_RAFEditor1() { ClassName = "TK_RAFEditor1"; }
  bool CanUseEditor(int32_t dataCol, int32_t dataRow, const TK_RAFColumn& column) override {
    return !column.Flags.Has(K_racDisabled);
  }
};

// Data-tree references as their name or path: parameters are a root path
// ("*" none), a name mode (0 name, 1 alias, 2 alias or name) and a path flag.
class TK_RAFUDRefViewer : public TK_RAFViewer {
public:
  TK_RAFUDRefViewer() { ClassName = "TK_RAFUDRefViewer"; }
  void SetContext(std::string_view params) override;
  void GetText(const void* data, TK_RAFColumn& column, std::string& text, uint8_t* hAlign, int32_t row,
               int32_t col) override;

  std::string RootPath;
  int32_t NameMode = 0;
  bool ShowPath = false;
  bool WithIcon = false;

private:
  TN_UDBase* Root();
  bool rootResolved_ = false;
  TN_UDBase* root_ = nullptr;
};

// The same with the object's icon and name mode 2.
class TK_RAFUDRefViewer1 : public TK_RAFUDRefViewer {
public:
  TK_RAFUDRefViewer1() {
    ClassName = "TK_RAFUDRefViewer1";
    NameMode = 2;
    WithIcon = true;
  }
  void SetContext(std::string_view params) override;
};

// ---- the registries ----
using TK_RAFViewerFactory = std::function<TK_RAFViewer*()>;
using TK_RAFEditorFactory = std::function<TK_RAFEditor*()>;
void K_RegRAFViewer(std::string_view name, TK_RAFViewerFactory make);
void K_RegRAFEditor(std::string_view name, TK_RAFEditorFactory make);
// A factory of class T that names its instances className.
template <class T, class Base> std::function<Base*()> K_RAFClassFactory(std::string_view className) {
  return [cn = std::string(className)]() -> Base* {
    T* o = new T;
    o->ClassName = cn;
    return o;
  };
}
template <class T> void K_RegRAFViewerClass(std::string_view name, std::string_view className) {
  K_RegRAFViewer(name, K_RAFClassFactory<T, TK_RAFViewer>(className));
}
template <class T> void K_RegRAFEditorClass(std::string_view name, std::string_view className) {
  K_RegRAFEditor(name, K_RAFClassFactory<T, TK_RAFEditor>(className));
}
// A new instance of the class registered under the name; null when none.
TK_RAFViewer* K_CreateRAFViewer(std::string_view name);
TK_RAFEditor* K_CreateRAFEditor(std::string_view name);
// A new viewer or editor made as the given one was (its registered name and
// parameter text); null when it was not made by name.
TK_RAFViewer* K_CloneRAFViewer(const TK_RAFViewer* viewer);
TK_RAFEditor* K_CloneRAFEditor(const TK_RAFEditor* editor);
bool K_IsRAFEditorRegistered(std::string_view name);
// The registered names in the order of their first registration.
std::vector<std::string> K_RAFViewerNames();
std::vector<std::string> K_RAFEditorNames();
// Forgets every registration (tests).
void K_ClearRAFVERegistries();
// The viewers of this unit: "RAFUDRefV" and "RAFUDRefV1".
void K_RegisterRefViewers();

// The parameter text of a named viewer or editor of a column: the string
// field columnName "_" veName of the description object when it has one.
using TK_RAFParamsSource = TN_UDBase*;
bool K_RAFParamsFromSource(TN_UDBase* source, std::string_view colName, std::string_view veName,
                           std::string& params);

// "InlineEditor" -> code 1, "NoEditor" -> code 2, a registered name -> a new
// instance (an old editor object is freed); unregistered names change
// nothing. True when the slot changed.
bool K_SetRAFVEEditorByName(std::string_view colName, std::string_view editorName, TK_RAFColVEAttrs& slot,
                            TK_RAFParamsSource paramsSource);
bool K_SetRAFVEViewerByName(std::string_view colName, std::string_view viewerName, TK_RAFColVEAttrs& slot,
                            TK_RAFParamsSource paramsSource);
void K_SetDefRAFColumnViewers(TK_RAFColumn& column);
void K_SetDefRAFColumnEditors(TK_RAFColumn& column);

// The viewer that draws and measures a cell: slot 0's, else the default.
TK_RAFViewer* K_GetCellViewer(TK_RAFColumn& column, TK_RAFViewer* defViewer, int32_t dataCol, int32_t dataRow);
// Text colour for contrast with a background: white up to 0.66 of full
// brightness, black above.
int32_t K_ContrastTextColor(int32_t bgColor);

// The type-editor list of a field type (the context menu's second group):
// names with their parameters, at most 5.
struct TK_RAFTypeEditorName {
  std::string Name;
  std::string Params;
};
std::vector<TK_RAFTypeEditorName> K_GetRAFTypeEditorNames(TK_SPLDataType type, bool cellHasValue);

// One item of the context menu's editor part.
struct TK_RAFEditorMenuItem {
  std::string Caption;
  int32_t Tag = 0;
  std::string ClassName;  // the editor's class name; empty for the inline and the system editor
};
// Items for a column's slots (tags 0..3 with their key suffixes), its type
// editors (tags 100 + k) and, for an array with attributes, the attributes
// editor (tag = slot count). The type editors are created in typeEditors
// (freed by the caller; a null entry stands for the inline editor).
std::vector<TK_RAFEditorMenuItem> K_BuildRAFEditorMenuItems(const TK_RAFColumn& column, bool cellHasValue,
                                                            bool arrayHasAttrs,
                                                            std::vector<TK_RAFEditor*>& typeEditors);
