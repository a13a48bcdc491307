// The UI string table and its contents.
#include "draw/ui_texts.h"

#include <array>
#include <memory>
#include <vector>

#include "platform/exceptions.h"
#include "platform/text.h"

namespace {

// The columns hold an entry's name, English text and Russian text at the same index. N_SetGSForm
// sizes all three together, so an entry valid in one is valid in the others.
struct GSForm {
  std::array<std::vector<std::string>, 3> Columns;
};

// Current selects the form that every read and write goes to. Callers pass no form number with an
// entry, so they depend on the last N_SetGSForm call.
struct GSTable {
  std::array<GSForm, N_GSMaxForms> Forms;
  std::array<std::string, N_GSMaxForms> FormNames;  // left empty
  int32_t Current = 0;
};

std::unique_ptr<GSTable> g_gs;

// The table is made on first use, also after N_FreeGSTable. Such a new table has empty columns, so
// any entry read from it raises a range error until a form is sized.
GSTable& Table() {
  if (!g_gs) g_gs = std::make_unique<GSTable>();
  return *g_gs;
}

std::string& GSCell(int32_t entry, int32_t column) {
  GSForm& f = Table().Forms[size_t(Table().Current)];
  // The column is tested before it is used as an index, and the negative entry before the cast to
  // size_t, which would turn it into a huge number. The reference returned holds only until the
  // form is resized or the table is replaced.
  if (column < 0 || column > 2 || entry < 0 || size_t(entry) >= f.Columns[size_t(column)].size())
    throw p3::ERangeError();
  return f.Columns[size_t(column)][size_t(entry)];
}

}  // namespace

void N_SetGSForm(int32_t Form, int32_t Count, std::string_view) {
  // Bad arguments throw before the table is touched, so the current form stays selected.
  if (Form < 0 || Form >= N_GSMaxForms || Count < 0) throw p3::ERangeError();
  GSTable& t = Table();
  t.Current = Form;
  // Resizing keeps the texts below Count, drops those above it and adds empty ones.
  for (auto& c : t.Forms[size_t(Form)].Columns) c.resize(size_t(Count));
}

void N_SetGSText(int32_t Entry, std::string_view Name, std::string_view English, std::string_view Russian) {
  // All three writes use the same entry, so one that is out of range throws here before any column
  // has changed.
  GSCell(Entry, 0) = Name;
  GSCell(Entry, 1) = English;
  GSCell(Entry, 2) = Russian;
}

std::string N_GetGSText(int32_t Entry) {
  // Entries 11 to 15 give a dash in every form, even without a table. N_GetGSColumnText has no
  // such exception and reads the stored cell.
  if (Entry >= 11 && Entry <= 15) return "-";
  return GSCell(Entry, N_GSLangColumn);
}

std::string N_GetGSColumnText(int32_t Entry, int32_t Column) { return GSCell(Entry, Column); }

void N_FreeGSTable() { g_gs.reset(); }

void N_InitGSTable() {
  // A fresh table replaces the old one, so texts set earlier are lost.
  g_gs = std::make_unique<GSTable>();
  struct Row {
    int32_t entry;
    const char* name;
    const char* english;
    const char* russian;  // UTF-8 here, CP1251 in the table
  };
  // The rows go into the current form, so each fill must follow the N_SetGSForm call for its form.
  auto fill = [](std::initializer_list<Row> rows) {
    for (const Row& r : rows) N_SetGSText(r.entry, r.name, r.english, p3::Ru(r.russian));
  };
  // Count must exceed the highest entry number: 102 allows 0 to 101, and 101 is used below. A
  // larger entry needs a larger count, or fill throws.
  N_SetGSForm(1, 102, "MapEdMF");
  fill({
      {100, "Caption", "Map Editor", "Редактор Карт"},
      {101, "bnEdLines", "Ed Lines", "Ред. Линий"},
  });
  // Inner runs of blanks align the captions in a fixed-width layout.
  N_SetGSForm(2, 200, "VREOpF");
  // Numbers left out here, such as 101 or 112, stay as empty strings. Form 2 remains the current
  // one when the function returns.
  fill({
      {100, "FormCaption", "Vector Editor Options", "Установки векторного редактора"},
      {103, "EVMMoveCurVert", "Move Vertex", "Двигать вершину"},
      {104, "EVMAddVertOnSegm", "Add Vertex On Segment", "Добавить вершину на сегмент"},
      {105, "EVMAddVertToLine", "Add Vertex to Line", "Добавить вершину к линии"},
      {106, "EVMEnlargeLine", "Enlarge Current Line", "Нарастить текущую линию"},
      {107, "EVMStartNewLine", "Start New Line", "Начать новую линию"},
      {108, "EVMFinishLine", "Finish Line", "Завершить линию"},
      {109, "EVMDelLastVert", "Delete Last Vertex", "Удалить последнюю вершину"},
      {110, "EVMDelCurVert", "Delete Current Vertex", "Удалить текущую вершину"},
      {111, "EVMDelNewVerts", "Delete All new Vertexes", "Удалить все новые вершины"},
      {121, "tsActions", "Actions", "Операции"},
      {122, "gbActions", " Current Edit Action ", " Текущая операция редактирования "},
      {125, "rbMovePoint", "Move  Point", "Двигать точку"},
      {126, "rbAddPoint", "Add     Point", "Новая   точка"},
      {127, "rbDeletePoint", "Delete Point", "Удалить точку"},
      {128, "rbMoveLabel", "Move Label", "Двигать надпись"},
      {129, "rbEditLabel", "Edit    Label", "Редактир. надпись"},
      {130, "rbEmptyAction", "Empty Action", "Пустая операция"},
      {132, "rbMoveVertex", "Move  Vertex", "Двигать вершину"},
      {133, "rbAddVertex", "Add     Vertex", "Новая   вершина"},
      {134, "rbDeleteVertex", "Delete Vertex", "Удалить вершину"},
      {135, "rbEnlargeLine", "Enlarge Line", "Нарастить линию"},
      {136, "rbNewLine", "New      Line", "Начать новую линию"},
      {137, "rbDeleteLine", "Delete   Line", "Удалить линию"},
      {138, "rbSplitCombLine", "Split/Comb Line", "Разд./Объединить"},
      {141, "rbAffConvLine", "Aff. Conv Line", "Аффинное преобр."},
  });
}
