// The record-array editor's edit actions on the grid's selection and the
// current field: copy, the three paste modes, clear, the current field's
// full name to the clipboard, a data-tree reference put into the field from
// the objects-tree window, the field-info report and the edited object's
// help. Part of TN_RAEditForm.
#include <QAction>
#include <QMenu>

#include "draw/array_utils.h"
#include "editors/help_topics.h"
#include "editors/objects_tree.h"
#include "editors/ui/help_window.h"
#include "editors/ui/record_array_form.h"
#include "forms/ui/info_forms.h"
#include "forms/ui/window_kit.h"
#include "platform/clipboard.h"
#include "platform/format.h"
#include "platform/text.h"
#include "platform/ui/messages_qt.h"
#include "tree/objects.h"
#include "tree/paths.h"
#include "tree/record_array.h"
#include "tree/type_codes.h"
#include "tree/typed_values.h"

// Creates the form's menu commands and carries them out. Copy, paste and clear go straight to
// RAEditFrame, which works on the grid's selection, while the other commands run a method of the
// form. Those that concern the current field call GetCurFieldInfo before they read CurField, the
// record they share, so that order must be kept. When a command can't be carried out, the
// reference and help commands say so in the status line and change nothing.
QAction* N_NewRAEditFormAction(TN_RAEditForm* Form, QMenu* Menu, const char* Name, const char* Caption,
                               const char* Hint, std::function<void()> Run) {
  QAction* a =
      p3::NewAction(Form, Name, QString::fromUtf8(Caption), Hint ? QString::fromUtf8(Hint) : QString(), std::move(Run));
  // Menu may be null: the action is then created and returned without being put in a menu.
  if (Menu) Menu->addAction(a);
  return a;
}

namespace {

}  // namespace

// EditMMI, miOther and ViewMMI must be set before this runs, since a null menu is skipped silently
// and its commands would appear nowhere. The lambdas capture the form itself, so the actions must
// not fire after it is gone.
void TN_RAEditForm::BuildEditActions() {
  aEdCopySelected =
      N_NewRAEditFormAction(this, EditMMI, "aEdCopySelected", "Copy Selected To Clipboard",
                    "Запомнить выделенные поля в буфере обмена", [this] { RAEditFrame->CopyToClipboard(false); });
  aEdPasteInsteadOfSelected =
      N_NewRAEditFormAction(this, EditMMI, "aEdPasteInsteadOfSelected", "Paste Instead Of Selected",
                    "Вставить значения из буфера обмена на место выделенных полей", [this] { PasteWithMode(2); });
  aEdPasteInsideSelected =
      N_NewRAEditFormAction(this, EditMMI, "aEdPasteInsideSelected", "Paste Inside Selected",
                    "Вставить значения из буфера обмена внутрь выделенных полей", [this] { PasteWithMode(6); });
  aEdPasteAndFillAllSelected = N_NewRAEditFormAction(this, EditMMI, "aEdPasteAndFillAllSelected", "Paste And Fill Selected",
                                             nullptr, [this] { PasteWithMode(10); });
  aEdClearSelected = N_NewRAEditFormAction(this, EditMMI, "aEdClearSelected", "Clear Selected Fields",
                                   "Очистить (обнулить) выделенные поля", [this] { RAEditFrame->ClearSelected(); });
  aSECopyFullFieldName =
      N_NewRAEditFormAction(this, miOther, "aSECopyFullFieldName", "Copy Full Field Name",
                    "Зписать в буфер обмена полное имя выделенного поля", [this] { aSECopyFullFieldNameExecute(); });
  aSESetUObj = N_NewRAEditFormAction(this, miOther, "aSESetUObj", "Set UObj by Selected UObj",
                             "Присвоить выделенному полю ссылку на объект в дереве", [this] { aSESetUObjExecute(); });
  aViewFieldInfo = N_NewRAEditFormAction(this, ViewMMI, "aViewFieldInfo", "View Current Field Info ",
                                 "Показать информацию о выделенном поле", [this] { aViewFieldInfoExecute(); });
  aViewObjHelp =
      N_NewRAEditFormAction(this, ViewMMI, "aViewObjHelp", "View Object Help", nullptr, [this] { aViewObjHelpExecute(); });
}

// The mode travels through the frame's PasteMode, so it has to be stored before the paste starts.
// It is not put back afterwards. The menu passes 2 to replace the selection, 6 to paste inside it
// and 10 to fill it.
void TN_RAEditForm::PasteWithMode(uint8_t Mode) {
  RAEditFrame->PasteMode = Mode;
  RAEditFrame->PasteFromClipboard();
}

void TN_RAEditForm::aSECopyFullFieldNameExecute() {
  GetCurFieldInfo();
  p3::Clipboard().SetText8(CurField.DataPath);
}

// Three checks come before the write, each with its own status text: the field must be of type
// TN_UDBase with an address to write to, an objects-tree window must be there, and it must have a
// current object. A failed check leaves the field as it was.
void TN_RAEditForm::aSESetUObjExecute() {
  GetCurFieldInfo();
  if (CurField.TypeName != "TN_UDBase" || !CurField.FieldPtr) {
    ShowStatus("Current field is not UObject!");
    return;
  }
  TN_ObjectsTreeWindow* tree = N_ObjectsTreeWindow();
  if (!tree) {
    ShowStatus("UObjects Tree Form is not Opened!");
    return;
  }
  TN_UDBase* obj = tree->CurrentObject();
  if (!obj) {
    ShowStatus("UObject is not Selected!");
    return;
  }
  // The last argument is true unless the field's type carries K_ffNotCountUDRef, so the field's
  // type decides it, not the chosen object.
  K_SetUDRefField(CurField.FieldPtr, obj, (CurField.Type.TypeFlags & K_ffNotCountUDRef) == 0);
  // The value was written straight into the field's memory, not through the grid, so the grid has
  // to be redrawn to show it.
  RAEditFrame->Repaint();
  ShowStatus("Current UObject Set OK!");
}

// Builds the report as plain lines, apart from the window that shows them. The record part is
// written even when there is no current field; the field and column parts each have a test of
// their own.
std::vector<std::string> TN_RAEditForm::FieldInfoLines() {
  std::vector<std::string> lines;
  lines.push_back("RecordUObj Name  : " +
                  (EditedUDObj ? std::string(EditedUDObj->ObjName.view()) : std::string("Not defined")));
  lines.push_back("RecordType Name  : " + EditedTypeName);
  lines.push_back("Prev Field Name  : " + RAEditFrame->ObjPath);
  if (N_IsArrayOfTypeName(EditedTypeName)) {
    const TK_RArray* a = EditedRAVar ? K_GetRArrayAt(EditedRAVar) : nullptr;
    lines.push_back(p3::Format("Number of Root elems: %d", TK_RArray::ALength(a)));
  }
  lines.push_back("");
  lines.push_back(p3::Format("CurLCol, CurLRow   : %d, %d", RAEditFrame->CurDataCol, RAEditFrame->CurDataRow));
  GetCurFieldInfo();
  if (!CurField.TypeName.empty()) {
    lines.push_back("CurField      Name : " + CurField.ColName);
    lines.push_back("CurField Type Name : " + CurField.TypeName + (CurField.UndefType ? " (Dynamic)" : ""));
    lines.push_back("CurField Full Name : " + CurField.DataPath);
    if (CurField.RAVar) {
      p3::TStringList info;
      N_AddRArrayInfo(K_GetRArrayAt(CurField.RAVar), info);
      for (int i = 0; i < info.Count(); ++i) lines.push_back(info[i]);
    }
    if (CurField.UDObj) lines.push_back("CurField UObj Path : " + CurField.UDObj->GetPathFromRoot(K_MainRootObj));
  }
  lines.push_back("");
  if (CurField.Column) {
    // The column as one line of field=value pairs.
    const TK_RAFColumn& c = *CurField.Column;
    // Tells whether VEIndex names an entry of VEList. With two entries, 0 and 1 pass, while -1 or
    // 2 gives an empty EditorParams in the line below instead of a read outside the list.
    const bool slot = c.VEIndex >= 0 && size_t(c.VEIndex) < c.VEList.size();
    lines.push_back(
        p3::Format("(Name=%s, FieldPath=%s, Caption=%s, FieldType=%s, FieldOffset=%d, VEIndex=%d, "
                   "EditorParams=%s)",
                   c.Name.c_str(), c.FieldPath.c_str(), c.Caption.c_str(), K_GetSPLTypeName(c.FieldType).c_str(),
                   c.FieldOffset, c.VEIndex, slot ? c.VEList[size_t(c.VEIndex)].EditorParams.c_str() : ""));
    lines.push_back("");
  }
  return lines;
}

void TN_RAEditForm::aViewFieldInfoExecute() {
  const std::vector<std::string> lines = FieldInfoLines();
  TN_InfoForm* info = N_GetInfoForm();
  p3::TStringList l;
  for (const std::string& s : lines) l.Add(s);
  info->ShowStrings(l);
  info->tbWrapClick(true);
  info->show();
}

// The file name is tested first, so the help lines are not asked for with an empty name. A missing
// name and a file with no lines end in the same message.
void TN_RAEditForm::aViewObjHelpExecute() {
  std::string file, topic;
  N_GetCompHelpTopic(EditedUDObj, file, topic);
  if (file.empty() || N_GetHelpFileLines(file).Count() == 0) {
    ShowStatus("Help File Not Found!");
    return;
  }
  N_ShowHelpTopic(file, topic, this);
}
