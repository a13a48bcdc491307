// Import of a level-marked table: the header and its key columns, the level
// grammar, the parameter lists inherited along the level stack, the
// code-space and special-value steps, the values of data lines and the atlas
// objects of every line (data and web folders, publications, window groups,
// tables with vectors and attribute records, diagram, table and HTML
// windows). Objects are made by system type (archive_layout.h) and linked
// through the logical sub-tree of the atlas classes.
#include "atlas/level_import.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "atlas/archive_layout.h"
#include "atlas/data_objects.h"
#include "atlas/maps.h"
#include "atlas/special_values.h"
#include "atlas/system_types.h"
#include "atlas/web_windows.h"
#include "base/clipboard_text.h"
#include "base/macro_processor.h"
#include "base/value_codes.h"
#include "base/progress.h"
#include "base/text_scan.h"
#include "codes/space_indexes.h"
#include "codes/data_spaces.h"
#include "platform/exceptions.h"
#include "platform/format.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "tree/record_array.h"
#include "tree/typed_values.h"
#include "tree/paths.h"
#include "tree/record_object.h"

namespace {

using p3::Ru;

// Deepest level a table may open: the level record stack stays bounded
// whatever the mark-up says.
constexpr int kLevMaxLevel = 255;
// Codes named in the warning about codes the code space lacks.
constexpr size_t kLevNamedCodes = 20;

// Message words by case (0 nominative .. 4 singular locative); the last
// letter of case 4 is the Latin "e" the stored texts have.
const char* const kLevColWords[5] = {"столбец", "столбца", "столбцы", "столбцах", "столбцe"};
const char* const kLevLineWords[5] = {"строка", "строки", "строки", "строках", "строкe"};

// What an opened level remembers of the line above it. Run pushes a record while Own, Sect and the
// folders still belong to the preceding line, so Stack[n] for n above 0 describes the line that
// level n hangs under, and Stack[0] describes the import roots. Going back up restores the folders
// from here, and parameter look-ups walk these lists.
struct TLevRec {
  TN_UDBase* DataFolder = nullptr;
  TN_UDBase* WebFolder = nullptr;
  std::shared_ptr<p3::THashedStringList> Own, Sect;  // parameter lists of the enclosing line
  // Held by pointer so that the list keeps its address when Stack grows and moves its records. The
  // "P=." entries of deeper parent lists and of Macros point at it without owning it.
  std::unique_ptr<p3::TStringList> Parent;           // "P=.", "Caption=", "LCaption="
  // True when this import made the folder. A found object met below such a folder must also be
  // attached to it, since the folder starts out without its old content.
  bool NewData = false, NewWeb = false;
};

// One region column of the header. Elem stays -1 when the code space lacks the code, and Pos stays
// -1 when the data subspace has no place for it; the value loops skip a column whose Pos is
// negative, so such data is read past and not published.
struct TLevDataCol {
  int32_t Col = 0;
  std::string Code;
  int32_t Elem = -1;  // element of the code space
  int32_t Pos = -1;   // position in the data subspace
};

// Thrown inside the line loop after a stopping message went out.
struct TLevStop {};

// Walks the table once, line by line. Each line first settles its level and the level stack, then
// its parameter and macro lists, then makes or finds its objects. Objects of a table are gathered
// while its data lines pass and are finished in EndDataBlock. The members are the state that
// passes from line to line, so the order of the steps in Run matters to nearly every method here.
class TLevImport {
public:
  uint16_t Flags;
  TN_UDBase* Root;
  TN_UDBase* WebRoot;
  // Held by reference, like Ini and OnMessage, so the caller's objects must outlive the import.
  // The lists cached in SectLists also count on the ini staying the same while Run works.
  const TK_CellTable& Cells;
  const p3::TMemIniFile& Ini;
  std::string Source;
  p3::THashedStringList** IDListRef;
  const TK_MessageSink& OnMessage;

  TLevImport(uint16_t flags, TN_UDBase* root, TN_UDBase* webRoot, const TK_CellTable& cells,
             const p3::TMemIniFile& ini, std::string_view source, p3::THashedStringList** idList,
             const TK_MessageSink& onMessage)
      : Flags(flags), Root(root), WebRoot(webRoot ? webRoot : root), Cells(cells), Ini(ini), Source(source),
        IDListRef(idList), OnMessage(onMessage) {}
  ~TLevImport();

  bool Run();

private:
  // ---- geometry of the matrix ----
  bool Transp() const { return Flags & K_litTransposed; }
  int32_t RecCount() const;
  int32_t FieldCount() const;
  std::string_view Cell(int32_t r, int32_t f) const;
  std::string ColWord(int c) const { return std::string(" ") + Ru(Transp() ? kLevLineWords[c] : kLevColWords[c]) + " "; }
  std::string LineWord(int c) const { return std::string(" ") + Ru(Transp() ? kLevColWords[c] : kLevLineWords[c]) + " "; }
  std::string LineName(int32_t r) const { return LineWord(4) + std::to_string(r + 1); }
  // A column named in a list: the nominative word and the 1-based number.
  std::string ColName(int32_t f) const {
    return Ru(Transp() ? kLevLineWords[0] : kLevColWords[0]) + " " + std::to_string(f + 1);
  }

  void Msg(const std::string& text, uint8_t level);
  // The one way to report a broken table from any depth. The message goes out here, once; the
  // exception itself carries no text, and Run turns it into a false result while keeping the
  // objects made so far.
  [[noreturn]] void Stop(const std::string& text) {
    Msg(text, 2);
    throw TLevStop{};
  }

  // ---- header ----
  int KeyCol(std::string_view key) const;
  bool ParseHeader();
  std::string KeyValue(std::string_view name) const;  // the "#Set" items of the header
  std::string CommonValue(std::string_view name) const { return Ini.ReadString("Common", name, ""); }

  // ---- code space and special values ----
  bool CodeSpaceStep();
  bool NoKnownCodes(const std::vector<std::pair<std::string, int32_t>>& named, const std::string& space);
  void SpecValuesStep();
  TK_UDDCSSpace* FindOrCreateSubspace(const std::vector<int32_t>& inds, std::string_view name,
                                      std::string_view alias, bool reuse, bool* made = nullptr);

  // ---- parameters and macros ----
  void BuildLineLists(int32_t r);
  std::string Param(std::string_view name, bool inherit = true) const;
  std::string Expand(std::string_view key, std::string_view def);
  void BuildMacroList(int32_t r, bool structural);
  std::unique_ptr<p3::TStringList> NewParentList();

  // ---- objects ----
  TN_UDBase* FindID(const std::string& name, int classCode) const;
  void AddID(const std::string& name, int classCode, TN_UDBase* obj);
  TN_UDBase* FindOrCreate(int type, int classCode, TN_UDBase* container, const std::string& name,
                          const std::string& alias, bool& created, bool create = true);
  // Decides whether a line may write into its object. A new object is filled, and a found one is
  // filled only on a refill; in a plain re-import a found object keeps its texts and values and is
  // merely linked where needed.
  bool Filled(bool created) const { return created || (Flags & K_litRefill) || !(Flags & K_litReimport); }
  std::string WordForm(std::string_view word, std::string_view id) const;
  void LinkTo(TN_UDBase* container, TN_UDBase* obj, bool fresh = false);
  static void AddToNewFolder(TN_UDBase* folder, TN_UDBase* obj);
  void ClearLogical(TN_UDBase* obj);
  std::string FolderID() const;
  void RestoreFolders(const TLevRec& rec);

  void StructuralLine(int32_t r, char letter);
  void LLine(int32_t r);
  void GLine(int32_t r);
  void TLine(int32_t r);
  void DLine(int32_t r);
  // The first scale of a vector the line makes: built at once (None),
  // waiting for the line's attributes, or started by them (the build of
  // the filled attributes writes its arrays).
  enum class TFirstScale { None, Waiting, Started };
  void DLineValues(int32_t r, TK_UDQzVector* vec, int32_t idx, bool created, TFirstScale& first);
  static void EndFirstScale(TK_QzVAttrs* a, TFirstScale& first);
  void CartWindow(int32_t r, TK_UDVector* vec);
  void HLine(int32_t r, char letter);
  void WindowGroupStep();
  void EndDataBlock();
  TK_UDDCSSpace* FixedRegion();
  void ReadValues(int32_t r, TK_UDVector* vec);
  void FillAttrs(TK_QzVAttrs& a, TK_UDVector* vec, TFirstScale& first);

  // ---- state ----
  std::string Prefix;
  p3::THashedStringList Keys;           // key header texts, object = column
  // Parsed from the text after "#Set=" in the header, so these values hold for the whole table.
  // CodeSpaceStep looks here before it turns to the "Common" section.
  p3::TStringList HeaderSetItems;       // name=value items of a "#Set=" header cell
  std::vector<std::pair<std::string, int32_t>> MacroCols;
  int32_t FirstDataCol = -1;
  int32_t SetCol = -1;
  int32_t LevelTypeCol = -1, IDCol = -1, CaptionCol = -1, LCaptionCol = -1;
  std::vector<TLevDataCol> DataCols;

  p3::THashedStringList* IDList = nullptr;
  bool OwnIDList = false;

  TK_UDDCSpace* CSpace = nullptr;
  TK_UDDCSSpace* DataCSS = nullptr;
  TK_UDDCSSpace* NMECSS = nullptr;
  TN_UDBase* MapDescr = nullptr;
  TK_UDVector* MapAttrs = nullptr;
  TK_UDVector* MapProj = nullptr;
  TK_UDVector* DiagProj = nullptr;
  // Set as the last act of CodeSpaceStep. DLine refuses to run without it, because vectors need
  // the data subspace and the column positions made there.
  bool CodeSpaceDone = false;

  TN_UDBase* SpecSet = nullptr;
  // Filled from "#SpecValInfo". A cell text that is not a number is looked up here exactly as it
  // stands in the cell, untrimmed.
  std::unordered_map<std::string, std::string> SpecValInfo;  // cell text -> index text
  int32_t AbsDataInd = 1, UndefInd = 2;
  // Once the user answers "continue to the end of the file", no further line of this import asks.
  bool UndefYesToAll = false;

  // Stack[0] is the root record, and a structural line works in the record at its own Level.
  // Records above that are cut when a structural line comes at a lower level, so a reference into
  // the vector must not be kept across a push or a resize.
  std::vector<TLevRec> Stack;
  std::shared_ptr<p3::THashedStringList> Own, Sect;
  // Values the enclosing levels give parameter names (a data line asks the
  // same names as the line before it, whose levels were the same). Valid
  // for the level lists held in StackKey, kept alive there so that a list
  // made later cannot take the address of one the key names; the lists do
  // not change once made.
  mutable std::vector<std::shared_ptr<p3::THashedStringList>> StackKey;
  mutable std::unordered_map<std::string, std::string> StackValues;
  std::string StackParam(std::string_view name) const;
  bool StackKeyKept() const;
  // The lists of the "#Params" sections, each read once: the work ini does
  // not change during the import and a list is not changed once made. A
  // line without a section gets the one empty list.
  std::unordered_map<std::string, std::shared_ptr<p3::THashedStringList>> SectLists;
  std::shared_ptr<p3::THashedStringList> NoSect = std::make_shared<p3::THashedStringList>();
  // What a name gets past the line's own list (its section, else the
  // enclosing levels), by section list, for the level lists in StackKey.
  // An entry holds its list, so no other list takes its address.
  struct TNameHash {
    using is_transparent = void;
    // Together with is_transparent this lets Param look a name up by string_view without building
    // a string; a string is made only when a new value is stored.
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  struct TSectValues {
    std::shared_ptr<p3::THashedStringList> List;
    std::unordered_map<std::string, std::string, TNameHash, std::equal_to<>> Values;
  };
  mutable std::unordered_map<const p3::THashedStringList*, TSectValues> SectValues;
  int OwnIndexOf(std::string_view s, bool byName) const;
  // The name lengths of the line's own list (bit 63: 63 or more): a name of
  // another length is not in it.
  uint64_t OwnNameLengths = 0;
  // A name of 6 characters sets bit 6, and names of 63 or 70 characters share bit 63. A clear bit
  // proves the name absent, while a set bit only means the list has to be searched.
  static uint64_t LengthBit(size_t n) { return uint64_t(1) << std::min<size_t>(n, 63); }
  p3::TStringList Macros;
  p3::TStringList IniMacros;  // section "Macro"
  std::string Caption, LCaption;       // of the current line after the exchange
  // Data and window lines leave these alone, so their macros "Caption" and "LCaption" give the
  // heading they stand under and not their own text.
  std::string LastCaption, LastLCaption;  // of the last structural line

  TN_UDBase* DataFolder = nullptr;
  TN_UDBase* WebFolder = nullptr;
  bool NewData = false, NewWeb = false;
  std::string ShortCapt, Capt, LineCapt;  // of the last structural line
  std::string ID;
  std::string FolderIDText;

  TK_UDQzTable* Table = nullptr;
  // Number of the next data line within the current table. It numbers lines without an ID and is
  // the index into DiagCapts and TabCapts, so it must advance together with them.
  int32_t RowCounter = 0;
  TN_UDBase* CartGroup = nullptr;
  TN_UDBase* WinGroup = nullptr;
  bool WinGroupCreated = false;
  int WinGroupLevel = -1;
  // Sites made by L lines before their window group exists. EndDataBlock gives them the group as
  // soon as a block ends with one, then empties the list.
  std::vector<TN_UDBase*> PendingSites;
  std::vector<std::string> DiagCapts, TabCapts;

  int Level = 0, PrevLevel = 0;
  bool LevelSeen = false;
  // Letter of the last line that was carried out; skipped and commented lines do not change it. It
  // decides when a data block begins and ends and what a level mark without a number means.
  char PrevLetter = 0;
  std::string ClipText;
  // Set when the line made a new object, to the name that object finally got. The collected ID
  // column takes it in place of the ID written in the table.
  std::string LineIDOut;
};

// ------------------------------------------------------------ matrix

int32_t TLevImport::RecCount() const {
  // In a transposed table the lines run across, so their number is the length of the first matrix
  // row. Everything beyond the header therefore counts only as far as that row reaches.
  if (!Transp()) return Cells.Rows();
  return Cells.RowLength(0);
}

int32_t TLevImport::FieldCount() const {
  if (Transp()) return Cells.Rows();
  return Cells.RowLength(0);
}

std::string_view TLevImport::Cell(int32_t r, int32_t f) const {
  return Transp() ? Cells.Cell(f, r) : Cells.Cell(r, f);
}

void TLevImport::Msg(const std::string& text, uint8_t level) {
  if (OnMessage) OnMessage(Prefix + text, level);
}

TLevImport::~TLevImport() {
  // A list built here goes to the caller when the caller gave a place for it, also after a failed
  // import, and is deleted otherwise. A list the caller passed in is used but neither deleted nor
  // replaced.
  if (OwnIDList) {
    if (IDListRef)
      *IDListRef = IDList;
    else
      delete IDList;
  }
}

// ------------------------------------------------------------ header

int TLevImport::KeyCol(std::string_view key) const {
  const int i = Keys.IndexOf(key);
  // The column number was stored as the object pointer, so column 0 is a null pointer. Presence
  // must therefore be judged by the index, as here, and not by the object.
  return i < 0 ? -1 : int(reinterpret_cast<intptr_t>(Keys.Objects(i)));
}

std::string TLevImport::KeyValue(std::string_view name) const {
  const int i = HeaderSetItems.IndexOfName(name);
  return i < 0 ? std::string() : p3::Trim(HeaderSetItems.ValueFromIndex(i));
}

bool TLevImport::ParseHeader() {
  const int32_t nf = FieldCount();
  // Key and macro columns must stand to the left of the data: the scan ends at the first header
  // cell that is neither marked with "#" nor "*". With "#LevelType", "#Caption", "##Unit",
  // "*note", "101" the macro "Unit" is column 2 and FirstDataCol becomes 4. An empty header cell
  // ends the scan as well.
  for (int32_t f = 0; f < nf; ++f) {
    std::string h = p3::Trim(Cell(0, f));
    if (h.size() >= 2 && h[0] == '#' && h[1] == '#') {
      MacroCols.emplace_back(h.substr(2), f);
      continue;
    }
    if (h.size() >= 2 && h[0] == '#') {
      Keys.AddObject(h, reinterpret_cast<void*>(intptr_t(f)));
      continue;
    }
    if (!h.empty() && h[0] == '*') continue;
    FirstDataCol = f;
    break;
  }
  LevelTypeCol = KeyCol("#LevelType");
  if (LevelTypeCol < 0) {
    Msg(Ru("ОШИБКА: отсутствует") + ColWord(0) + "#LevelType" + Ru(" -> загрузка прервана"), 2);
    return false;
  }
  IDCol = KeyCol("#ID");
  // A re-import matches objects by their IDs, so a table without the ID column is accepted only
  // after the user agrees. Any answer but yes ends the import before anything is made.
  if (IDCol < 0 && (Flags & K_litReimport)) {
    const std::string m = Ru("Отсутствует") + ColWord(0) + "#ID" + Ru(" для реструктуризации");
    Msg(m, 0);
    const int a = p3::MessageDlg(Ru("ИСТОЧНИК ") + "\"" + Source + "\"\n" + m + Ru(" Продолжить?"), p3::mtConfirmation,
                                 p3::mbYes | p3::mbNo, p3::mrNo);
    if (a != p3::mrYes) return false;
  }
  CaptionCol = KeyCol("#Caption");
  LCaptionCol = KeyCol("#LCaption");
  // One caption column is enough, because Run fills the missing caption of each line from the
  // other one.
  if (CaptionCol < 0 && LCaptionCol < 0) {
    Msg(Ru("ОШИБКА: отсутствуют") + ColWord(2) + "#Caption" + Ru(" и ") + "#LCaption" + Ru(" -> загрузка прервана"), 2);
    return false;
  }
  // A header cell "#Set=name=value,..." does two jobs: its items become values for the whole
  // table, and its column holds the "#Set" items of the single lines. The first such cell wins; a
  // plain "#Set" header is used only when there is none.
  for (int i = 0; i < Keys.Count(); ++i) {
    const std::string& k = Keys[i];
    if (k.size() > 5 && k.compare(0, 5, "#Set=") == 0) {
      SetCol = int(reinterpret_cast<intptr_t>(Keys.Objects(i)));
      HeaderSetItems.SetCommaText(k.substr(5));
      break;
    }
  }
  if (SetCol < 0) SetCol = KeyCol("#Set");
  return true;
}

// ------------------------------------------------------------ code space

TK_UDDCSSpace* TLevImport::FindOrCreateSubspace(const std::vector<int32_t>& inds, std::string_view name,
                                                std::string_view alias, bool reuse, bool* made) {
  if (made) *made = false;
  // An existing subspace with the same indexes is preferred when reuse is asked, so repeated
  // imports share it. An empty index list is not looked up and goes straight to creation. The flag
  // made is set only for a subspace created by this call, because callers lay out or name a new
  // one differently.
  if (reuse && !inds.empty())
    if (TK_UDDCSSpace* s = K_AsDCSSpace(CSpace->FindSSpaceByInds(inds.data(), int32_t(inds.size())))) return s;
  TK_UDDCSSpace* s = CSpace->CreateDCSSpace(name, int32_t(inds.size()), alias);
  if (s) s->SetItemsInds(inds.data(), int32_t(inds.size()), false);
  if (s && made) *made = true;
  return s;
}

bool TLevImport::CodeSpaceStep() {
  // The map ID is an optional key that selects entries in the sections "DCSpaces", "Maps",
  // "DataMapProjs" and "DataDataProjs". The header's own items come before the "Common" section.
  std::string mapID = KeyValue("DataMapID");
  if (mapID.empty()) mapID = KeyValue("#DataMapID");
  if (mapID.empty()) mapID = CommonValue("#DataMapID");
  // Looks for the entry of this map ID first and falls back to the common key when the map ID or
  // its entry is missing. One ini can thus serve several maps with shared defaults.
  auto byID = [&](const char* section, const char* commonKey) {
    std::string v = mapID.empty() ? std::string() : Ini.ReadString(section, mapID, "");
    return v.empty() ? CommonValue(commonKey) : v;
  };
  // 2. the code space
  const std::string csName = byID("DCSpaces", "#DCSpace");
  TN_UDBase* csRoot = K_CurDCSpacesRoot;
  auto nameOf = [](TN_UDBase* o) { return o->ObjAliase.empty() ? o->ObjName.str() : o->ObjAliase.str(); };
  if (!csName.empty() && csRoot) CSpace = K_AsDCSpace(csRoot->DirChildByObjName(csName, 2));
  if (!CSpace) {
    if (csName.empty())
      Msg(Ru("ПРЕДУПРЕЖДЕНИЕ: не указано кодовое пространство"), 2);
    else
      Msg(Ru("ПРЕДУПРЕЖДЕНИЕ: не найдено кодовое пространство ") + "\"" + csName + "\"", 2);
    // Without a usable name the first code space of the root directory is taken and named in a
    // warning, so the import goes on. It fails only when the directory is absent or holds no code
    // space.
    for (int i = 0; csRoot && i < csRoot->DirLength() && !CSpace; ++i) CSpace = K_AsDCSpace(csRoot->DirChild(i));
    if (!CSpace) {
      Msg(Ru("ОШИБКА: не найдено кодовое пространство -> загрузка прервана"), 2);
      return false;
    }
    Msg(Ru("ПРЕДУПРЕЖДЕНИЕ: выбрано кодовое пространство ") + "\"" + nameOf(CSpace) + "\"", 2);
  }
  Msg(Ru("Выбрано кодовое пространство ") + "\"" + nameOf(CSpace) + "\"", 0);

  // 3. the map description
  std::string mdName;
  // Without a map MapDescr stays null, so the projection step further down is skipped too. MapProj
  // and NMECSS then stay null, and the later steps have to accept that.
  if (!(Flags & K_litNoMap)) {
    mdName = byID("Maps", "#MapDescription");
    TN_UDBase* mds = K_GetTIBLOSysFolder(K_msdMapDescrs, nullptr);
    TN_UDBase* md = (mds && !mdName.empty()) ? mds->DirChildByObjName(mdName, 2) : nullptr;
    if (!dynamic_cast<TK_UDQzMapDescr*>(md)) {
      Msg(Ru("ОШИБКА: отсутствует описатель карты - ") + "\"" + mdName + "\"" + Ru(" -> загрузка прервана"), 2);
      return false;
    }
    if (!K_GetMapDescrMap(md)) {
      Msg(Ru("ОШИБКА: отсутствует карта у описателя ") + "\"" + mdName + "\"" + Ru(" -> загрузка прервана"), 2);
      return false;
    }
    MapAttrs = K_GetMapDescrAttrVector(md);
    if (!MapAttrs || !MapAttrs->GetDCSSpace()) {
      Msg(Ru("ОШИБКА: у карты отсутствует вектор атрибутов -> загрузка прервана"), 2);
      return false;
    }
    MapDescr = md;
    Msg(Ru("Выбран описатель картограммы - ") + "\"" + mdName + "\"", 0);
  }

  // 4. data columns: integer codes from the first data column on
  const int32_t nf = FieldCount();
  std::unordered_map<std::string, int32_t> seen;  // upper-cased code -> index in DataCols
  for (int32_t f = FirstDataCol; f < nf; ++f) {
    std::string h = p3::Trim(Cell(0, f));
    if (!h.empty() && h[0] == '*') continue;
    // The first header that is not an integer ends the region columns, while columns marked "*"
    // are passed over. So 101, *note, 102, Total, 103 gives the two columns 101 and 102.
    int32_t code;
    if (!p3::TryStrToInt(h, code)) break;
    // Duplicates are found by the text and not by the number, so "7" and "07" are different codes,
    // while the same text twice stops the import because both columns would claim one region.
    auto [it, fresh] = seen.emplace(p3::AnsiUpperCase(h), int32_t(DataCols.size()));
    if (!fresh) {
      Msg(Ru("ОШИБКА: в") + ColWord(3) + std::to_string(DataCols[it->second].Col + 1) + Ru(" и ") +
              std::to_string(f + 1) + Ru(" задан совпадающий код региона ") + h + Ru(" -> загрузка прервана"),
          2);
      return false;
    }
    DataCols.push_back({f, h, -1, -1});
  }
  if (int32_t(DataCols.size()) > CSpace->ItemsCount())
    Msg(Ru("ПРЕДУПРЕЖДЕНИЕ: количество регионов превышает количество элементов кодового пространства"), 2);
  if (DataCols.empty()) {
    // header texts where codes were expected; when none is a code of this
    // space they are named
    std::vector<std::pair<std::string, int32_t>> named;
    for (int32_t f = FirstDataCol; f < nf; ++f) {
      std::string h = p3::Trim(Cell(0, f));
      if (!h.empty() && h[0] != '*') named.emplace_back(std::move(h), f);
    }
    bool known = false;
    // Tells two failures apart. If none of the header texts is a code of the space, they are
    // listed, which points to a wrong code space or a wrong header; if at least one is a code,
    // only the general message about missing region codes is given.
    for (int32_t i = 0; i < CSpace->ItemsCount() && !known; ++i)
      for (const auto& n : named) known = known || CSpace->PItemInfo(0, i)->view() == n.first;
    if (!named.empty() && !known) return NoKnownCodes(named, nameOf(CSpace));
    Msg(Ru("ОШИБКА: отсутствуют коды регионов в") + LineWord(4) + Ru("1  -> загрузка прервана"), 2);
    return false;
  }
  // 5. elements by code, case-sensitive; codes the space lacks are named
  {
    std::unordered_map<std::string_view, int32_t> codes;
    const int32_t n = CSpace->ItemsCount();
    codes.reserve(size_t(n));
    // The keys are views into the item texts of the code space, so the map may not outlive this
    // block. When a code occurs twice, emplace keeps the first element.
    for (int32_t i = 0; i < n; ++i) codes.emplace(CSpace->PItemInfo(0, i)->view(), i);
    std::vector<std::pair<std::string, int32_t>> unknown;
    for (auto& dc : DataCols) {
      auto it = codes.find(dc.Code);
      dc.Elem = it == codes.end() ? -1 : it->second;
      if (dc.Elem < 0) unknown.emplace_back(dc.Code, dc.Col);
    }
    // Not one column can be placed, so there is nothing to publish and the import ends. With at
    // least one known code it goes on and only warns about the rest.
    if (unknown.size() == DataCols.size()) return NoKnownCodes(unknown, nameOf(CSpace));
    if (!unknown.empty()) {
      // a code a spreadsheet stripped of its leading zeros: name the code it was
      std::unordered_map<std::string, std::string_view> stripped;
      for (auto& [code, i] : codes) {
        // For the code "007" the first other digit is at 2, so "7" leads to "007" and the warning
        // can name it. A code of zeros only has no such position and is left out, and so is a code
        // without a leading zero.
        const size_t z = code.find_first_not_of('0');
        if (z > 0 && z != std::string_view::npos) stripped.emplace(std::string(code.substr(z)), code);
      }
      std::string list;
      for (size_t i = 0; i < unknown.size() && i < kLevNamedCodes; ++i) {
        list += (i ? ", " : "") + unknown[i].first + " (" + ColName(unknown[i].second);
        auto it = stripped.find(unknown[i].first);
        if (it != stripped.end()) list += Ru(", в кодовом пространстве есть ") + std::string(it->second);
        list += ")";
      }
      if (unknown.size() > kLevNamedCodes) list += Ru(" и еще ") + std::to_string(unknown.size() - kLevNamedCodes);
      Msg(Ru("ПРЕДУПРЕЖДЕНИЕ: кодов регионов нет в кодовом пространстве ") + "\"" + nameOf(CSpace) + "\"" +
              Ru(" (всего ") + std::to_string(unknown.size()) + Ru("), их данные не публикуются: ") + list,
          2);
    }
  }
  // 6. the data subspace
  std::vector<int32_t> inds;
  inds.reserve(DataCols.size());
  // Unknown codes go in as -1 and keep their column's place. The order and length of this list
  // thus match DataCols, which the layout by column below depends on.
  for (auto& dc : DataCols) inds.push_back(dc.Elem);
  std::string cssName = KeyValue("#DCSSpace");
  if (cssName.empty()) cssName = CommonValue("#DCSSpace");
  bool newCSS = false;
  if (!cssName.empty()) {
    // A subspace found by name is used as it is and is not fitted to the columns. Columns whose
    // element it lacks get no position below and are not published. Only a missing one is created
    // from the columns.
    if (TN_UDBase* ss = CSpace->GetSSpacesDir()) DataCSS = K_AsDCSSpace(ss->DirChildByObjName(cssName, 2));
    if (!DataCSS) {
      std::string nm = cssName;
      DataCSS = CSpace->CreateDCSSpace(nm, int32_t(inds.size()), cssName);
      if (DataCSS) {
        DataCSS->CorrectObjName();
        if (TN_UDBase* ss = CSpace->GetSSpacesDir()) ss->SetUniqChildName(DataCSS, 0);
        DataCSS->SetItemsInds(inds.data(), int32_t(inds.size()), false);
        newCSS = true;
      }
    }
  } else {
    // The alias "*" marks a subspace that has no proper name yet. The first data line replaces
    // name and alias with those of its folder, as the folder is not known at this point.
    DataCSS = FindOrCreateSubspace(inds, "***###???", "*", !(Flags & K_litNewSubspace), &newCSS);
  }
  if (!DataCSS) {
    Msg(Ru("ОШИБКА: не найдено кодовое пространство -> загрузка прервана"), 2);
    return false;
  }
  {
    std::unordered_map<int32_t, int32_t> posOf;
    const int32_t n = DataCSS->Count();
    // Runs backwards so that the first place of a repeated element is the one kept: with the
    // entries 5, 9, 5 element 5 is written as 2 and then overwritten with 0.
    for (int32_t p = n - 1; p >= 0; --p) posOf[DataCSS->Entry(p)] = p;
    for (auto& dc : DataCols) {
      auto it = dc.Elem < 0 ? posOf.end() : posOf.find(dc.Elem);
      dc.Pos = it == posOf.end() ? -1 : it->second;
    }
    // a subspace made here is laid out by column, absent codes included
    if (newCSS)
      for (size_t i = 0; i < DataCols.size(); ++i) DataCols[i].Pos = int32_t(i);
  }
  // 7. the map projection and the elements not on the map
  if (MapDescr) {
    TK_UDDCSSpace* mapCSS = MapAttrs->GetDCSSpace();
    TK_UDDCSpace* mapCS = mapCSS->GetDCSpace();
    const std::string mpName = byID("DataMapProjs", "#DataMapProj");
    // A projection is required when the map uses another code space. Within the same code space
    // the data fits directly, and a projection is looked for only when one is named; a named one
    // that cannot be found is then an error.
    if (mapCS && mapCS != CSpace) MapProj = K_FindDCSProjection(CSpace, mapCS, mpName);
    else if (!mpName.empty()) MapProj = K_FindDCSProjection(CSpace, CSpace, mpName);
    if (!mapCS || (!MapProj && (mapCS != CSpace || !mpName.empty()))) {
      Msg(Ru("ОШИБКА: не удается построить проекцию данных на карту -> загрузка прервана"), 2);
      return false;
    }
    std::vector<int32_t> conv(size_t(std::max(0, mapCSS->Count())), -1);
    std::vector<uint8_t> reached(size_t(DataCSS->Count()), 0);
    // The conversion list has one cell per map element and holds the data position drawn there.
    // With three data positions and the list 0, 2, -1 the positions 0 and 2 are reached, so the
    // element at 1 goes into the subspace of regions not on the map. When no conversion can be
    // built, every data element goes there.
    if (!conv.empty() && K_BuildDCSSpacesConvInds(DataCSS, mapCSS, conv.data(), MapProj))
      for (int32_t p : conv)
        if (p >= 0 && p < int32_t(reached.size())) reached[size_t(p)] = 1;
    std::vector<int32_t> nme;
    for (int32_t p = 0; p < int32_t(reached.size()); ++p)
      if (!reached[size_t(p)]) nme.push_back(DataCSS->Entry(p));
    NMECSS = FindOrCreateSubspace(nme, "***###???NME", "*", true);
  }
  // 8. the diagram projection
  std::string dpName = byID("DataDataProjs", "#DiagramDataProj");
  // Optional: a missing or unknown diagram projection leaves DiagProj null and does not stop the
  // import.
  if (!dpName.empty()) DiagProj = K_FindDCSProjection(CSpace, CSpace, dpName);
  CodeSpaceDone = true;
  return true;
}

// Always returns false, so that CodeSpaceStep can return its result directly as the failure. At
// most five codes are named, the others are only counted.
bool TLevImport::NoKnownCodes(const std::vector<std::pair<std::string, int32_t>>& named, const std::string& space) {
  std::string list;
  for (size_t i = 0; i < named.size() && i < 5; ++i)
    list += (i ? ", " : "") + ("\"" + named[i].first + "\" (") + ColName(named[i].second) + ")";
  if (named.size() > 5) list += Ru(" и еще ") + std::to_string(named.size() - 5);
  Msg(Ru("ОШИБКА: ни одного кода регионов в") + LineWord(4) + "1" + Ru(" нет в кодовом пространстве ") + "\"" + space +
          "\": " + list + Ru(" -> загрузка прервана"),
      2);
  return false;
}

void TLevImport::SpecValuesStep() {
  TN_UDBase* set = nullptr;
  const std::string name = CommonValue("#SpecValuesName");
  if (!name.empty())
    if (TN_UDBase* common = K_GetTIBLOSysFolder(K_msdSValSets, nullptr)) set = common->DirChildByObjName(name, 2);
  // Without a named set, or when the name is not found, the default set serves, so the later steps
  // have a set to refer to.
  SpecSet = set ? set : K_DefSpecValsSet;
  p3::TStringList pairs;
  pairs.SetDelimitedText(CommonValue("#SpecValInfo"));
  for (int i = 0; i < pairs.Count(); ++i) {
    const std::string& s = pairs[i];
    const size_t e = s.find('=');
    if (e == std::string::npos) continue;
    // When a text is given twice the first pair counts, since emplace does not overwrite. In an
    // item such as "x=1=2" only the first "=" separates, which leaves "1=2" as the value.
    SpecValInfo.emplace(s.substr(0, e), s.substr(e + 1));
  }
  auto* sra = dynamic_cast<TK_UDRArray*>(SpecSet);
  const int32_t high = sra ? TK_RArray::ALength(sra->R.get()) - 1 : -1;
  std::string abs = CommonValue("#AbsDataSpecInd");
  if (abs.empty()) abs = CommonValue("#AbsRegSpecInd");
  AbsDataInd = p3::StrToIntDef(abs, 1);
  if (AbsDataInd < 0 || AbsDataInd > high) AbsDataInd = 1;
  UndefInd = p3::StrToIntDef(CommonValue("#UndefValSpecInd"), 2);
  const int32_t progHigh = TK_RArray::ALength(K_DataSpecValues) - 1;
  if (UndefInd < 0 || UndefInd > progHigh) UndefInd = 2;
}

// ------------------------------------------------------------ parameters

// A line's own list is short (its key cells and its "#Set" items): a look
// through it costs less than hashing it for the few names read from it.
int TLevImport::OwnIndexOf(std::string_view s, bool byName) const {
  constexpr int kShortList = 16;
  if (Own->Count() > kShortList) return byName ? Own->IndexOfName(s) : Own->IndexOf(s);
  return byName ? Own->p3::TStringList::IndexOfName(s) : Own->p3::TStringList::IndexOf(s);
}

void TLevImport::BuildLineLists(int32_t r) {
  // A new list for each line, not a cleared one: the level records and StackKey may still share
  // the list of the line before, and the cached values rely on a list not changing once it is
  // made.
  Own = std::make_shared<p3::THashedStringList>();
  // The items of the "#Set" cell go in ahead of the key cells. An item that is just a header text,
  // without a value, keeps that key cell out of the list altogether.
  if (SetCol >= 0) Own->SetCommaText(Cell(r, SetCol));
  for (int i = 0; i < Keys.Count(); ++i) {
    const int32_t c = int32_t(reinterpret_cast<intptr_t>(Keys.Objects(i)));
    if (c == LevelTypeCol || c == IDCol || c == CaptionCol || c == LCaptionCol || c == SetCol) continue;
    const std::string& h = Keys[i];
    if (OwnIndexOf(h, false) >= 0) continue;
    Own->Add(h + "=" + std::string(Cell(r, c)));
  }
  // Has to be recomputed after the last Add, because Param trusts a clear bit and would miss a
  // name added later. For the entry "#Units=km" the separator is at 6, so bit 6 is set.
  OwnNameLengths = 0;
  for (int i = 0; i < Own->Count(); ++i)
    if (const size_t e = (*Own)[i].find(Own->NameValueSeparator); e != std::string::npos)
      OwnNameLengths |= LengthBit(e);
  const int p = OwnIndexOf("#Params", true);
  const std::string params = p < 0 ? std::string() : Own->ValueFromIndex(p);
  if (params.empty()) {
    Sect = NoSect;
    return;
  }
  // The reference into the map makes the look-up and the store one step: a null entry means the
  // section was not read yet. Lines naming the same section share one list, which also lets
  // SectValues reuse their answers.
  std::shared_ptr<p3::THashedStringList>& list = SectLists[params];
  if (!list) {
    list = std::make_shared<p3::THashedStringList>();
    Ini.ReadSectionValues(params, *list);
  }
  Sect = list;
}

std::string TLevImport::Param(std::string_view name, bool inherit) const {
  // Look-up order is the line's own list, its "#Params" section, then the enclosing levels from
  // the inside out. An empty value counts as not given and lets the search go on, so a line cannot
  // blank out an inherited value with an empty cell.
  if (Own && Own->Count() && (OwnNameLengths & LengthBit(name.size()))) {
    const int i = OwnIndexOf(name, true);
    if (i >= 0)
      if (std::string v = Own->ValueFromIndex(i); !v.empty()) return v;
  }
  if (!inherit) return Sect && Sect->Count() ? Sect->Values(name) : std::string();
  // Must come before the reference is taken from SectValues, since a changed level stack
  // invalidates every answer stored there. The same check inside StackParam then finds the key
  // unchanged and does not clear the map under that reference.
  if (!StackKeyKept()) SectValues.clear();
  TSectValues& known = SectValues[Sect.get()];
  if (!known.List) known.List = Sect;
  if (auto found = known.Values.find(name); found != known.Values.end()) return found->second;
  std::string v = Sect && Sect->Count() ? Sect->Values(name) : std::string();
  if (v.empty()) v = StackParam(name);
  known.Values.emplace(std::string(name), v);
  return v;
}

// True while the level lists are those StackKey names; else StackKey is
// made anew and the values read through it are dropped.
bool TLevImport::StackKeyKept() const {
  // Two pointers are kept per level, so a stack of three levels needs six entries. Comparing the
  // list pointers is enough, because a line makes a new own list instead of changing an old one.
  bool same = StackKey.size() == 2 * Stack.size();
  for (size_t i = 0; same && i < Stack.size(); ++i)
    same = StackKey[2 * i] == Stack[i].Own && StackKey[2 * i + 1] == Stack[i].Sect;
  if (same) return true;
  StackKey.clear();
  for (const TLevRec& rec : Stack) StackKey.push_back(rec.Own), StackKey.push_back(rec.Sect);
  StackValues.clear();
  return false;
}

// The first non-empty value of name in the level lists, innermost first.
std::string TLevImport::StackParam(std::string_view name) const {
  if (!StackKeyKept()) SectValues.clear();
  std::string key(name);
  auto found = StackValues.find(key);
  if (found != StackValues.end()) return found->second;
  std::string v;
  // The innermost level wins, and within a level its own list comes before its section. The walk
  // ends at Stack[0], whose own list is the "Common" section, so common values act as the last
  // defaults. An empty result is stored too, which spares the next search for an absent name.
  for (auto it = Stack.rbegin(); it != Stack.rend(); ++it) {
    if (it->Own) v = it->Own->Values(name);
    if (v.empty() && it->Sect) v = it->Sect->Values(name);
    if (!v.empty()) break;
  }
  StackValues.emplace(std::move(key), v);
  return v;
}

std::string TLevImport::Expand(std::string_view key, std::string_view def) {
  const std::string v = Param(key);
  if (v.empty()) return std::string(def);
  // The parameter may name an entry of "Patterns" or be the pattern itself; macros are replaced in
  // either. The default is returned untouched, so macro marks in a default are not expanded.
  std::string pat = Ini.ReadString("Patterns", v, "");
  if (pat.empty()) pat = v;
  return K_MacroReplaceString(pat, &Macros, 1);
}

std::unique_ptr<p3::TStringList> TLevImport::NewParentList() {
  auto l = std::make_unique<p3::TStringList>();
  // Called before the new record is pushed, so the top of the stack is still the enclosing level.
  // The captions are those of the last structural line, because BuildMacroList has not yet run for
  // the current one.
  p3::TStringList* up = Stack.empty() ? nullptr : Stack.back().Parent.get();
  l->AddObject("P=.", up);
  l->Add("Caption=" + LastCaption);
  l->Add("LCaption=" + LastLCaption);
  return l;
}

void TLevImport::BuildMacroList(int32_t r, bool structural) {
  // Has to precede the entries added below, so that a structural line sees its own captions in its
  // macros while the lines under it keep seeing that heading.
  if (structural) LastCaption = Caption, LastLCaption = LCaption;
  Macros.Clear();
  for (auto& [name, col] : MacroCols) Macros.Add(name + "=" + p3::Trim(Cell(r, col)));
  Macros.AddStrings(IniMacros);
  p3::TStringList* parent = nullptr;
  // The parent list belongs to the record of the current level, so Run must have settled Level and
  // Stack before this call. The entry is a plain pointer and is renewed here for every line that
  // is carried out.
  if (Level >= 0 && Level < int(Stack.size())) parent = Stack[size_t(Level)].Parent.get();
  Macros.AddObject("P=.", parent);
  Macros.Add("Caption=" + LastCaption);
  Macros.Add("LCaption=" + LastLCaption);
}

// ------------------------------------------------------------ objects

TN_UDBase* TLevImport::FindID(const std::string& name, int classCode) const {
  // Looks up only in a re-import. In a first import a repeated ID therefore leads to a new object,
  // even when the caller passed a list. The class name is part of the key, so a folder and a
  // window may carry the same ID.
  if (!IDList || !(Flags & K_litReimport)) return nullptr;
  const int i = IDList->IndexOf(name + ":" + K_UDClassNames[classCode]);
  return i < 0 ? nullptr : static_cast<TN_UDBase*>(IDList->Objects(i));
}

void TLevImport::AddID(const std::string& name, int classCode, TN_UDBase* obj) {
  if (IDList && obj) IDList->AddObject(name + ":" + K_UDClassNames[classCode], obj);
}

// The common way from an ID to an object: a found one is returned with created false, otherwise
// one is made and entered in the ID list so that later lines find it. With create false nothing is
// made and null means not found. Null is also returned when the creation fails, so callers have to
// test the result.
TN_UDBase* TLevImport::FindOrCreate(int type, int classCode, TN_UDBase* container, const std::string& name,
                                    const std::string& alias, bool& created, bool create) {
  created = false;
  if (TN_UDBase* o = FindID(name, classCode)) return o;
  if (!create) return nullptr;
  std::string msg;
  TN_UDBase* o = K_CreateTIBLOObject(type, nullptr, container, MapDescr, name, alias, msg);
  if (!o) return nullptr;
  created = true;
  AddID(name, classCode, o);
  return o;
}

std::string TLevImport::WordForm(std::string_view word, std::string_view id) const {
  std::string s(word);
  // With the ID flag the word "WC:", the ID "12" and the caption "Area" give "WC:12 Area", and
  // without it "WC: Area". LineCapt must already be set for the line, since it is read here.
  if (Flags & K_litIDAliases) s += id;
  return s + " " + LineCapt;
}

// Adds obj to container's logical sub-tree unless it is there already (a
// re-import meets the links of the first import). fresh: obj was made by
// this line and no container holds it yet, so the search of the sub-tree
// (which grows by one window per line in a cartogram group) is left out.
void TLevImport::LinkTo(TN_UDBase* container, TN_UDBase* obj, bool fresh) {
  if (!container || !obj) return;
  // never into itself or below itself: that would be a cycle of holders
  for (TN_UDBase* o = container; o; o = o->Owner)
    if (o == obj) return;
  TN_DirEntryPar de;
  for (int i = 0, n = fresh ? -1 : container->GetSubTreeHigh(); i <= n; ++i)
    if (container->GetSubTreeDE(i, de) && de.Child == obj) return;
  TN_DirEntryPar e;
  // The entry describes where the object lives: its owner and its index there, or null and -1 for
  // an object without an owner, as the windows made without a container are.
  e.Child = obj;
  e.Parent = obj->Owner;
  e.DirIndex = obj->Owner ? obj->Owner->IndexOfChild(obj) : -1;
  container->AddChildToSubTree(&e, 0);
}

// A found object also becomes a child of a folder this import made, unless
// it is there already or the folder lies inside it (a table naming the same
// ID twice must not make a folder hold itself).
void TLevImport::AddToNewFolder(TN_UDBase* folder, TN_UDBase* obj) {
  if (!folder || !obj || folder->IndexOfChild(obj) >= 0) return;
  for (TN_UDBase* o = folder; o; o = o->Owner)
    if (o == obj) return;
  folder->AddOneChild(obj);
}

// Deletes every logical child of obj. Children obj owns go with it: their
// ID-list entries go first, so no later line finds a freed object.
void TLevImport::ClearLogical(TN_UDBase* obj) {
  if (!obj) return;
  if (IDList) {
    TN_DirEntryPar de;
    for (int i = 0, n = obj->GetSubTreeHigh(); i <= n; ++i) {
      if (!obj->GetSubTreeDE(i, de) || !de.Child || de.Child->Owner != obj) continue;
      // One object can stand in the list under several keys, so entries are removed until none is
      // left.
      for (int k; (k = IDList->IndexOfObject(de.Child)) >= 0;) IDList->Delete(k);
    }
  }
  // Takes children from the end, so the indexes of the remaining ones do not shift. The loop ends
  // when a child cannot be deleted, and the guard bounds it should the count fail to drop.
  for (int guard = 0; obj->GetSubTreeHigh() >= 0 && guard < 100000; ++guard)
    if (!obj->DeleteSubTreeChild(obj->GetSubTreeHigh())) break;
}

// The folder ID of the last structural line: its data folder's name less
// "~F" (the name the folder finally got); the line's ID when no folder was
// found or made (captions-only pass).
std::string TLevImport::FolderID() const { return FolderIDText; }

static std::string FolderIDOf(const TN_UDBase* folder) {
  if (!folder) return {};
  // "~F12" gives "12", and a name without the mark, such as that of a root, is returned unchanged.
  // Names of the objects made for a folder are built from this text with their own prefixes.
  std::string n = folder->ObjName.str();
  return n.compare(0, 2, "~F") == 0 ? n.substr(2) : n;
}

void TLevImport::RestoreFolders(const TLevRec& rec) {
  DataFolder = rec.DataFolder;
  WebFolder = rec.WebFolder;
  NewData = rec.NewData;
  NewWeb = rec.NewWeb;
  // Kept in step with DataFolder here, because object names are built from this text and would
  // otherwise carry the ID of the level just left.
  FolderIDText = FolderIDOf(DataFolder);
}

static void OrByte(TN_UDBase* o, int32_t off, uint8_t v, bool asInt) {
  if (asInt)
    K_QzSetIntField(o, off, K_QzGetIntField(o, off) | v);
  else
    K_QzSetByteField(o, off, v);
}

void TLevImport::StructuralLine(int32_t r, char letter) {
  (void)r;
  // Run has already pushed or cut the stack for this line, so this record is the enclosing one.
  // The clamp keeps the index valid when Level lies beyond the stack.
  const TLevRec& enc = Stack[size_t(std::min<int>(Level, int(Stack.size()) - 1))];
  TN_UDBase* container = enc.DataFolder;
  const bool captionsOnly = Flags & K_litCaptionsOnly;
  // A line without an ID gets one from the enclosing folder: below "~F12" it becomes "12_(0)". In
  // a captions-only pass the web folder supplies the base.
  if (ID.empty()) {
    std::string base;
    TN_UDBase* f = captionsOnly ? enc.WebFolder : enc.DataFolder;
    if (f) {
      base = f->ObjName.str();
      if (base.compare(0, 2, "~F") == 0) base = base.substr(2);
    }
    ID = base + "_(0)";
  }
  // Set before the folder is made, because WordForm takes the caption from this field.
  LineCapt = Caption;
  bool created = false;
  TN_UDBase* folder = FindOrCreate(K_msdFolder, K_UDQzFolderCI, container, "~F" + ID,
                                   WordForm("", ID), created, !captionsOnly);
  // In a re-import an old folder can turn up below a folder made just now. It is then attached
  // there as well, or the new folder would not show it.
  if (folder && !created && enc.NewData) AddToNewFolder(container, folder);
  if (folder) {
    DataFolder = folder;
    NewData = created;
    FolderIDText = FolderIDOf(folder);
    if (created) LineIDOut = FolderIDText;
  } else {
    FolderIDText = ID;
  }
  // Both captions are expanded once here and reused by the web folder, the table, the groups and
  // the diagram and table windows of this level. The macros were built for this line just before.
  ShortCapt = Expand("#SCaption", LCaption);
  Capt = Expand("#MCaption", Caption);
  (void)letter;
}

void TLevImport::LLine(int32_t r) {
  if (Flags & K_litDropEmpty) return;
  const TLevRec& enc = Stack[size_t(std::min<int>(Level, int(Stack.size()) - 1))];
  const std::string f = FolderID();
  bool created = false;
  TN_UDBase* wf = FindOrCreate(K_msdWebFolder, K_UDQzWFolderCI, enc.WebFolder, f,
                               WordForm(Ru("WEB папка:"), f), created);
  if (!wf) return;
  if (!created) {
    // A web folder found again keeps its captions, and they are read back into the line's state,
    // so that objects made under it follow the folder and not the table.
    ShortCapt = K_QzGetStrField(wf, 0);
    Capt = K_QzGetStrField(wf, 4);
    if (enc.NewWeb && enc.WebFolder) LinkTo(enc.WebFolder, wf);
  } else {
    K_QzSetStrField(wf, 0, ShortCapt);
    K_QzSetStrField(wf, 4, Capt);
  }
  WebFolder = wf;
  NewWeb = created;
  (void)r;
  // Read without inheritance, as are the next two publication settings: otherwise each L line
  // below a published one would be published as well. Without either value the line makes no site.
  std::string web = Param("#Publicate", false);
  if (web.empty()) web = Param("#PublWEB", false);
  const std::string doc = Param("#PublDOC", false);
  if (web.empty() && doc.empty()) return;
  bool tcreated = false;
  TN_UDBase* tw = FindOrCreate(K_msdWebVTreeWins, K_UDQzWVTreeWinCI, nullptr, "~WS" + f,
                               WordForm(Ru("WEB структура:"), f), tcreated);
  if (!tw) return;
  TN_UDBase* layout = nullptr;
  if (tcreated) {
    LinkTo(tw, wf);
    K_QzSetStrField(tw, 8, K_QzGetStrField(tw, 0));
    K_QzSetStrField(tw, 16, Param("#VTreeWinID"));
    const std::string lp = Param("#WinLayout", false);
    // A named layout is looked up by its path, otherwise the first window description of the
    // system folder serves. If the result is not a layout, the reference stays null and a warning
    // goes out, but the site is still made.
    if (!lp.empty())
      layout = K_UDCursorGetObj(lp);
    else if (TN_UDBase* wd = K_GetTIBLOSysFolder(K_msdWinDescrs, nullptr); wd && wd->DirLength() > 0)
      layout = wd->DirChild(0);
    if (!dynamic_cast<TK_UDQzVWLayout*>(layout)) {
      layout = nullptr;
      const std::string nm = tw->ObjAliase.empty() ? tw->ObjName.str() : tw->ObjAliase.str();
      Msg(Ru("ПРЕДУПРЕЖДЕНИЕ: Не определена раскладка окон для объекта ") + "\"" + nm + "\"", 1);
    }
    K_QzSetRefField(tw, 28, layout);
  } else if (void* p = K_QzRecField(tw, 28, TK_QzFieldKind::UDRef)) {
    // A structure window that existed before supplies its own layout, so a site made for it now
    // shows the same arrangement.
    layout = K_GetUDRefAt(p);
  }
  bool screated = false;
  TN_UDBase* site = FindOrCreate(K_msdWebSite, K_UDQzWSiteCI, Root, "~WST" + f,
                                 WordForm(Ru("Публикация:"), f), screated);
  if (!site) {
    if (tcreated && tw->RefCounter == 0) TN_UDBase::ReleaseRef(tw);
    return;
  }
  if (screated) {
    K_QzSetStrField(site, 24, ShortCapt);
    K_QzSetStrField(site, 32, Param("#VTreeWinID"));
    K_QzSetStrField(site, 36, Param("#SourceLine", false));
    K_QzSetRefField(site, 0, layout);
    K_QzSetStrField(site, 8, web);
    K_QzSetStrField(site, 12, doc);
    LinkTo(site, tw);
    // The site's starting window group is not known at an L line, as it comes with data further
    // down, so the site waits here.
    PendingSites.push_back(site);
  }
}

void TLevImport::WindowGroupStep() {
  if (WinGroup) return;
  const std::string f = FolderID();
  // Uses the group already open, if any, so a group opened by a G line gathers the windows of
  // several tables. Otherwise one is made for the current folder, and its level is noted so that
  // Run can tell when the group ends.
  bool created = false;
  TN_UDBase* g = FindOrCreate(K_msdWebWinGroups, K_UDQzWWinGroupCI, DataFolder, "~WG" + f,
                              WordForm(Ru("WEB группа:"), f), created);
  if (!g) return;
  int prev = std::clamp(PrevLevel, 0, int(Stack.size()) - 1);
  TN_UDBase* wf = Stack[size_t(prev)].WebFolder;
  if (prev + 1 < int(Stack.size())) wf = Stack[size_t(prev + 1)].WebFolder;
  if (created && wf && wf != g) LinkTo(WebFolder ? WebFolder : wf, g);
  WinGroup = g;
  WinGroupCreated = created;
  WinGroupLevel = Level;
  if (!((Flags & K_litReimport) && !(Flags & K_litRefill))) {
    if (WinGroupLevel == Level && !created) ClearLogical(g);
    K_QzSetStrField(g, 0, ShortCapt);
    K_QzSetStrField(g, 4, Capt);
    K_QzSetStrField(g, 8, ShortCapt);
    K_QzSetStrField(g, 12, Param("#HeaderWinID"));
  }
}

void TLevImport::GLine(int32_t r) {
  (void)r;
  // Groups do not nest. Run closes a group before a G line of the same or a lower level gets here,
  // so an open group at this point means the mark-up puts one inside another.
  if (WinGroup)
    Stop(Ru("ОШИБКА: нарушена разметка - объявление группы внутри группы в") + LineName(r) + ColWord(1) +
         "#LevelType" + Ru(" -> загрузка прервана"));
  if (Flags & K_litCaptionsOnly) {
    // A captions-only pass makes nothing: it looks for an existing group, links it under the
    // current web folder and writes only those captions the table really gives.
    TN_UDBase* g = FindID("~WG" + ID, K_UDQzWWinGroupCI);
    if (g && WebFolder) {
      WinGroup = g;
      WinGroupLevel = Level;
      LinkTo(WebFolder, g);
      if (!LCaption.empty()) K_QzSetStrField(g, 0, Expand("#SCaption", LCaption));
      if (!Caption.empty()) K_QzSetStrField(g, 4, Expand("#MCaption", Caption));
    }
    return;
  }
  WindowGroupStep();
}

void TLevImport::TLine(int32_t r) {
  if (Flags & K_litCaptionsOnly) {
    // Captions-only passes touch no tables or data, so a table line is treated like a group line
    // and refreshes the group's captions.
    GLine(r);
    return;
  }
  if (!Table) {
    const std::string f = FolderID();
    bool created = false;
    std::string falias = DataFolder ? DataFolder->ObjAliase.str() : std::string();
    TN_UDBase* t = FindOrCreate(K_msdBTables, K_UDQzTableCI, DataFolder, "~WT" + f, Ru("Таблица:") + falias,
                                created);
    Table = dynamic_cast<TK_UDQzTable*>(t);
    if (Table) {
      const TLevRec& enc = Stack[size_t(std::min<int>(Level, int(Stack.size()) - 1))];
      if (!created && enc.NewData) AddToNewFolder(DataFolder, Table);
      K_QzSetStrField(Table, 0, Capt);
      K_QzSetStrField(Table, 4, ShortCapt);
      // Only a table without children is laid out for the data subspace, so a table found again
      // keeps the vectors it has.
      if (Table->DirLength() == 0 && DataCSS) Table->InitChilds(DataCSS);
    }
  }
  // Starts a new data block. Counter and caption lists restart together, as the captions are
  // stored by line number.
  RowCounter = 0;
  CartGroup = nullptr;
  DiagCapts.clear();
  TabCapts.clear();
  const std::string skip = Param("#SkipWEB-Cartograms");
  // An empty value and "0" both mean do not skip, and any other text skips. The parameter is
  // inherited, so one setting high up can turn the cartograms off for a whole branch.
  if ((skip.empty() || skip == "0") && !(Flags & K_litNoMap)) {
    const std::string f = FolderID();
    bool created = false;
    std::string falias = DataFolder ? DataFolder->ObjAliase.str() : std::string();
    CartGroup = FindOrCreate(K_msdWebCartGroupWins, K_UDQzWCartGroupWinCI, DataFolder, "~GCG" + f,
                             Ru("Группа WEB картограмм:") + falias, created);
    if (CartGroup) {
      K_QzSetStrField(CartGroup, 0, ShortCapt);
      K_QzSetStrField(CartGroup, 4, Capt);
      K_QzSetStrField(CartGroup, 16, Param("#MapGroupWinID"));
      if (Flags & K_litRefill) ClearLogical(CartGroup);
    }
  }
}

void TLevImport::ReadValues(int32_t r, TK_UDVector* vec) {
  auto* sra = dynamic_cast<TK_UDRArray*>(SpecSet);
  TK_SpecValsAssistant sv(sra ? sra->R.get() : nullptr);
  const void* undefRec = sv.GetSpecVal(UndefInd);
  const double undef = undefRec ? K_SpecValValue(undefRec) : K_NoDataValue();
  std::vector<int32_t> undefCols;
  int32_t placed = 0;
  // Null for a vector that does not hold doubles: the cells are then still read and checked, but
  // nothing is stored.
  double* vals = vec && vec->VElemType().TypeCode == K_isDouble ? static_cast<double*>(vec->PData()) : nullptr;
  const int32_t vlen = vec ? vec->VLength() : 0;
  const bool transp = Transp();
  for (const auto& dc : DataCols) {
    if (dc.Pos < 0) continue;
    ++placed;
    double v;
    const std::string_view cell = transp ? Cells.Cell(dc.Col, r) : Cells.Cell(r, dc.Col);
    // a cell is read as it stands, without a copy; a number text with a
    // comma does not read so and is read again with the separator exchanged
    const bool read = p3::TryStrToFloat(cell, v) || (cell.find(',') != std::string_view::npos &&
                                                      p3::TryStrToFloat(K_ReplaceDecimalSeparator(cell, false), v));
    // A text that is no number, and a number that is not finite, both go through the special-value
    // texts. With "-=2" in "#SpecValInfo" the cell "-" takes special value 2. An index outside the
    // set falls back to the undefined one, but such a cell is not reported, since its text was
    // declared.
    if (!read || !std::isfinite(v)) {
      auto it = SpecValInfo.find(std::string(cell));
      if (it != SpecValInfo.end()) {
        int32_t k;
        if (!p3::TryStrToInt(it->second, k) || k < 0 || k > sv.High()) k = UndefInd;
        const void* rec = sv.GetSpecVal(k);
        v = rec ? K_SpecValValue(rec) : undef;
      } else {
        v = undef;
        undefCols.push_back(dc.Col + 1);
      }
    }
    if (vals && dc.Pos < vlen) vals[dc.Pos] = v;
  }
  // A line whose placed columns are all undefined is taken for a heading marked as data, and it
  // stops the import. With three placed columns, three undefined cells stop it and two only give
  // the warning below. Columns without a position are not counted.
  if (placed > 0 && int32_t(undefCols.size()) == placed)
    Stop(Ru("ОШИБКА: нарушена разметка - в ") + LineName(r) +
         Ru(" отсутствуют данные, возможно здесь необходим структурный уровень L") + std::to_string(Level - 1) +
         " " + Ru("в") + ColWord(4) + "#LevelType" + Ru(" -> загрузка прервана"));
  if (undefCols.empty()) return;
  std::string cols;
  for (size_t i = 0; i < undefCols.size(); ++i) cols += (i ? "," : "") + std::to_string(undefCols[i]);
  const std::string warn = Ru("ПРЕДУПРЕЖДЕНИЕ: возможна ошибка в") + LineName(r) + " (" + "#Caption" + "=\"" + Caption +
                           "\"" + Ru(") -> неопределенное значение в") + ColWord(undefCols.size() == 1 ? 4 : 3) + cols;
  if (!(Flags & K_litNoUndefAsk) && !UndefYesToAll) {
    // the buttons say the answers the question lists
    const p3::ScopedButtonCaptions words({{p3::mbYes, Ru("Продолжить")},
                                          {p3::mbAbort, Ru("Прервать")},
                                          {p3::mbYesToAll, Ru("Продолжить до конца файла")}});
    const int a = p3::MessageDlg(Ru("ИСТОЧНИК ") + "\"" + Source + "\"\n" + warn + ". \n\n" +
                                     Ru("Ваши действия? (продолжить, прервать, продолжить до конца файла)"),
                                 p3::mtConfirmation, p3::mbYes | p3::mbAbort | p3::mbYesToAll, p3::mrYesToAll);
    // Thrown directly and not through Stop, because the user has just chosen to break off and
    // needs no further message.
    if (a == p3::mrAbort) throw TLevStop{};
    if (a == p3::mrYesToAll) UndefYesToAll = true;
  }
  if (!(Flags & K_litNoUndefMsg)) Msg(warn, 0);
}

static void SetRAStrings(p3::HRef& slot, const std::vector<std::string>& items) {
  TK_RArray* a = K_RCreateByTypeCode(int32_t(items.size()), 0, TK_SPLDataType(K_isString, 0));
  for (size_t i = 0; i < items.size(); ++i) K_QzSetStr(a->ElemPtr(int32_t(i)), items[i]);
  // The old array is fetched before the slot is overwritten and released only after the new one is
  // in place, so the slot does not point at a released array in between.
  TK_RArray* old = K_GetRArrayAt(&slot);
  K_PutRArrayAt(&slot, a);
  TK_RArray::ARelease(old);
}

static void SetRADoubles(p3::HRef& slot, const std::vector<double>& items) {
  TK_RArray* a = K_RCreateByTypeCode(int32_t(items.size()), 0, TK_SPLDataType(K_isDouble, 0));
  // Skipped for an empty list, which has no first element to take the address of.
  if (!items.empty()) std::memcpy(a->ElemPtr(0), items.data(), items.size() * sizeof(double));
  TK_RArray* old = K_GetRArrayAt(&slot);
  K_PutRArrayAt(&slot, a);
  TK_RArray::ARelease(old);
}

static std::vector<std::string> RAStrings(const p3::HRef& slot) {
  std::vector<std::string> r;
  const TK_RArray* a = K_GetRArrayAt(&slot);
  // A missing array and one of another element type both read as no strings, so callers can resize
  // the result without a check.
  if (!a || a->ElemSType.TypeCode != K_isString) return r;
  for (int32_t i = 0; i < a->ALength(); ++i) r.push_back(K_QzGetStr(const_cast<TK_RArray*>(a)->ElemPtr(i)));
  return r;
}

static bool ReadNum(const std::string& s, double& v) {
  return !s.empty() && p3::TryStrToFloat(K_ReplaceDecimalSeparator(s, false), v);
}

void TLevImport::FillAttrs(TK_QzVAttrs& a, TK_UDVector* vec, TFirstScale& first) {
  const std::string scaleType = Param("#AutoScaleType"), scaleValues = Param("#ScaleValues"),
                    scaleTexts = Param("#ScaleTexts");
  std::vector<double> scale;  // the given bounds up to the first unreadable one
  // Reads the list up to the first item that is not a number: "10;20;x;40" gives 10 and 20. Bounds
  // behind a bad item are dropped and not moved up, as they would then belong to other classes.
  for (size_t s = 0; !scaleValues.empty() && s <= scaleValues.size();) {
    size_t e = scaleValues.find(';', s);
    if (e == std::string::npos) e = scaleValues.size();
    double d;
    if (!ReadNum(p3::Trim(std::string_view(scaleValues).substr(s, e - s)), d)) break;
    scale.push_back(d);
    s = e + 1;
  }
  if (first == TFirstScale::Waiting) {
    // The build at the end writes the arrays of a scale of classes anew
    // (bounds from the values or the given ones, legend texts from the
    // bounds, colours by the classes when their number is not the first
    // scale's one): the first scale then only needs the rest of its fields.
    // Given texts, given values without a readable bound (one class, whose
    // colour stays the first scale's), or a scale of the distinct values,
    // start from the first scale in full.
    const bool rebuilt = p3::StrToIntDef(scaleType, 1) != -1 && (scaleValues.empty() || !scale.empty()) &&
                         scaleTexts.empty();
    if (rebuilt && K_StartFirstScale(a)) {
      first = TFirstScale::Started;
    } else {
      K_BuildVectorScale(a, nullptr, -1);
      first = TFirstScale::None;
    }
  }
  a.ValueType = 0;
  a.AutoRangeCapts = 0;
  a.AutoRangeVals = 0;
  a.AutoMinMax = 0;
  K_SetUDRefField(&a.SpecVals, SpecSet, true);
  a.AbsDataInd = AbsDataInd;
  std::string v;
  if (!(v = Param("#ValuesFormat")).empty()) a.ValueFormat = p3::HString(v);
  if (!(v = Param("#ValuesPrecision")).empty()) a.ValuePrec = p3::StrToIntDef(v, a.ValuePrec);
  if (!(v = Param("#ScaleLimitsFormat")).empty()) a.RangeFormat = p3::HString(v);
  if (!(v = Param("#ScalePrecision")).empty()) a.RangePrec = p3::StrToIntDef(v, a.RangePrec);
  a.PureValPatType = 0;
  if (!(v = Param("#ValuesVectorPatType")).empty()) a.PureValPatType = uint8_t(p3::StrToIntDef(v, 0));
  if (!(v = Param("#ValuesVectorPat")).empty()) a.PureValToTextPat = p3::HString(v);
  a.NamedValPatType = 0;
  if (!(v = Param("#NamedValuesVectorPatType")).empty()) a.NamedValPatType = uint8_t(p3::StrToIntDef(v, 0));
  if (!(v = Param("#NamedValuesVectorPat")).empty()) a.NamedValToTextPat = p3::HString(v);
  int32_t ast = p3::StrToIntDef(scaleType, 1);
  // Type -1 asks for a scale of distinct values instead of classes. The fact is kept in this flag
  // because the type is brought into the range 0 to 2 right after: -1 and 7 both become 1, and 5
  // classes are the default only for a scale of classes.
  const bool fixed = ast == -1;
  if (fixed) a.ValueType = 1;
  if (ast < 0 || ast > 2) ast = 1;
  a.AutoRangeType = ast;
  if (!fixed) a.RangeCount = p3::StrToIntDef(Param("#ScaleLength"), 5);
  if (!scaleValues.empty()) {
    SetRADoubles(a.RangeValues, scale);
    a.AutoRangeVals = 1;
  }
  {
    std::vector<std::string> af = RAStrings(a.AutoCaptsFormat);
    af.resize(3);
    for (int i = 0; i < 3; ++i)
      if (!(v = Param("#AutoFormat" + std::to_string(i + 1))).empty()) af[size_t(i)] = v;
    SetRAStrings(a.AutoCaptsFormat, af);
  }
  if (!scale.empty()) {
    std::vector<std::string> st = RAStrings(a.RangeCaptions);
    // Two bounds such as 10 and 20 split the values into three classes, so a scale of classes
    // needs one caption more than it has bounds. A scale of distinct values needs one caption per
    // value. Captions already there are kept.
    st.resize(scale.size() + (fixed ? 0 : 1));
    SetRAStrings(a.RangeCaptions, st);
  }
  if (!(v = scaleTexts).empty()) {
    p3::TStringList items;
    items.SetCommaText(v);
    std::vector<std::string> st = RAStrings(a.RangeCaptions);
    // Without earlier captions the texts set the number. Otherwise the number stays as the scale
    // gave it: surplus texts are ignored and missing ones leave the old captions.
    if (st.empty()) st.resize(size_t(items.Count()));
    for (size_t i = 0; i < st.size() && int(i) < items.Count(); ++i) st[i] = items[int(i)];
    SetRAStrings(a.RangeCaptions, st);
    a.AutoRangeCapts = 1;
    if (fixed) a.PureValPatType = 2, a.NamedValPatType = 2;
  }
  for (const char* key : {"#ScaleColors", "#ScaleColors1"}) {
    if ((v = Param(key)).empty()) continue;
    p3::TStringList scratch;
    K_AddColorPathRef(a, v, K_GetTIBLOSysFolder(K_msdColorPaths, nullptr), scratch,
                      Ini.ReadString("ColorSets", v, ""));
  }
  if (!(v = Param("#UseColorsType")).empty()) a.UseColorsType = p3::StrToIntDef(v, 0);
  v = Param("#ColorsOrder");
  a.ColorsOrder = !v.empty() && v != "0";
  double lo = 0, hi = 0;
  const bool hasLo = ReadNum(Param("#VMin"), lo), hasHi = ReadNum(Param("#VMax"), hi);
  // One given limit is enough to set AutoMinMax. EndDataBlock looks at that flag and spreads no
  // common range over the table when any of its vectors has it set.
  if (hasLo || hasHi) {
    if (!hasLo) lo = K_SVLowerBound;
    if (!hasHi) hi = K_SVLowerBound;
    a.VMin = lo;
    a.VMax = hi;
    a.AutoMinMax = 1;
  }
  double base;
  v = Param("#DBasePoint");
  // A base that is missing or cannot be read falls back to VMin, so this has to follow the
  // handling of the limits.
  a.VBase = (!v.empty() && p3::TryStrToFloat(v, base)) ? base : a.VMin;
  if (!(v = Param("#DICoeffs")).empty()) {
    std::vector<double> c;
    // Each item is a pair "x=y", stored as two neighbouring numbers: "1=0,5;2=3" gives 1, 0.5, 2,
    // 3. Unlike in the list of bounds, an item that cannot be read is skipped and the rest is
    // still used, since each pair stands alone.
    for (size_t s = 0; s <= v.size();) {
      size_t end = v.find(';', s);
      if (end == std::string::npos) end = v.size();
      const std::string p = v.substr(s, end - s);
      s = end + 1;
      const size_t e = p.find('=');
      double x, y;
      if (e == std::string::npos || !ReadNum(p3::Trim(p.substr(0, e)), x) || !ReadNum(p3::Trim(p.substr(e + 1)), y))
        continue;
      c.push_back(x), c.push_back(y);
    }
    SetRADoubles(a.DiagCoefs, c);
  }
  if (CSpace) {
    TN_UDBase* al = CSpace->GetAliasesDir();
    TN_UDBase* ec = nullptr;
    if (al) {
      // The named list of element captions is preferred, and the first one of the code space
      // serves when the name is missing or unknown.
      v = Param("#ElemCapts");
      if (!v.empty()) ec = al->DirChildByObjName(v);
      if (!ec && al->DirLength() > 0) ec = al->DirChild(0);
    }
    if (ec) K_SetUDRefField(&a.ElemCapts, ec, true);
  }
  // Read back from the vector, so DLineValues must write the units before it calls here.
  const std::string units = K_QzGetStrField(vec, 16);
  a.Units = p3::HString(units);
  first = TFirstScale::None;  // the build gives the scale its arrays
  K_BuildVectorScale(a, vec->Values());
  // Comes after the build because it translates the captions the build produced: with
  // "1=low,2=high" the captions "1" and "3" become "low" and an empty text.
  if (fixed && !(v = Param("#ScaleDTexts")).empty()) {
    p3::TStringList items;
    items.SetCommaText(v);
    std::vector<std::string> st = RAStrings(a.RangeCaptions);
    if (st.empty()) st.resize(size_t(items.Count()));
    for (size_t i = 0; i < st.size() && int(i) < items.Count(); ++i) {
      const int k = items.IndexOfName(st[i]);
      st[i] = k < 0 ? std::string() : items.ValueFromIndex(k);
    }
    SetRAStrings(a.RangeCaptions, st);
    a.PureValPatType = 2, a.NamedValPatType = 2;
  }
}

void TLevImport::DLine(int32_t r) {
  if (Flags & K_litCaptionsOnly) return;
  if (!CodeSpaceDone)
    Stop(Ru("ОШИБКА: отсутствуют коды регионов в") + LineWord(4) + Ru("1  -> загрузка прервана"));
  // A data line may follow only the table line or another data line. A window or group line in
  // between has already closed the block, so there is no table to take the values.
  if (!Table || (PrevLetter != 'T' && PrevLetter != 'D'))
    Stop(Ru("ОШИБКА: нарушена разметка: ") + "\"" + std::string(PrevLetter ? 1 : 0, PrevLetter) + "\"" + " " +
         Ru("в") + LineName(r) + ColWord(1) + "#LevelType" + Ru(" -> загрузка прервана"));
  const std::string f = FolderID();
  // Lines without an ID are numbered within their table: in folder 12 they become "12_(0)",
  // "12_(1)" and so on. A re-import finds them by these names, so inserting a line shifts the
  // match of those after it.
  if (ID.empty()) ID = f + "_(" + std::to_string(RowCounter) + ")";
  // Gives the subspaces made in CodeSpaceStep their lasting names, now that a folder is known. The
  // new alias replaces the "*", so this happens at the first data line and the following ones pass
  // it by.
  for (TK_UDDCSSpace* s : {DataCSS, NMECSS}) {
    if (!s || s->ObjAliase.view() != "*") continue;
    const bool nme = s == NMECSS;
    std::string alias = (DataFolder ? DataFolder->ObjAliase.str() : std::string()) + (nme ? "NME" : "");
    s->ObjAliase = p3::HString(alias);
    s->ObjName = "~CS" + f + (nme ? "NME" : "");
    if (TN_UDBase* o = s->Owner) {
      o->SetUniqChildName(s, 0);
      o->SetUniqChildName(s, 1);
    }
  }
  auto* vec = dynamic_cast<TK_UDQzVector*>(FindID(ID, K_UDQzVectorCI));
  bool created = false;
  int32_t idx = -1;
  TK_QzVAttrs* firstAttrs = nullptr;
  TFirstScale first = TFirstScale::None;
  if (vec) {
    idx = K_IndexOfTableVector(Table, vec);
    // The vector was found by its ID but belongs elsewhere, so the table gets a link to it and not
    // a copy. If the link was not taken, idx stays negative and DLineValues does nothing.
    if (idx < 0) {
      LinkTo(Table, vec);
      idx = K_IndexOfTableVector(Table, vec);
    }
  } else {
    idx = K_AddTableVector(Table, Caption, ID, 1, false);
    vec = K_GetTableVector(Table, idx);
    if (TK_QzVAttrs* a = K_VAttrsRecord(K_GetTableVAttrs(Table, idx))) {
      // a vector of special values only: its first scale waits for the
      // attributes of the line
      if (vec && K_ScaleTakesNoValue(vec->Values()))
        firstAttrs = a, first = TFirstScale::Waiting;
      else
        K_BuildVectorScale(*a, vec ? vec->Values() : nullptr, -1);
    }
    created = vec != nullptr;
  }
  try {
    // Inside the try block so that a failure here also completes the first scale of the new
    // vector.
    if (created) AddID(ID, K_UDQzVectorCI, vec);
    DLineValues(r, vec, idx, created, first);
  } catch (...) {
    try {
      EndFirstScale(firstAttrs, first);
    } catch (...) {
      // the line's own error is the one to tell
    }
    // Passes the original error on, after the scale was completed. A stop is then handled in Run,
    // while other exceptions leave the import.
    throw;
  }
  EndFirstScale(firstAttrs, first);
}

// The first scale of a vector made by the line, when the line stopped
// before its attributes were filled: what the scale would have been had it
// been built as the vector was made.
void TLevImport::EndFirstScale(TK_QzVAttrs* a, TFirstScale& first) {
  if (a && first == TFirstScale::Waiting) K_BuildVectorScale(*a, nullptr, -1);
  if (a && first == TFirstScale::Started) K_FinishFirstScale(*a);
  first = TFirstScale::None;
}

void TLevImport::DLineValues(int32_t r, TK_UDQzVector* vec, int32_t idx, bool created, TFirstScale& first) {
  if (!vec || idx < 0) return;
  const std::string units = Param("#Units");
  // The units join the macros for this line only, so that captions and cartogram texts can use
  // them. They are taken out at the end because EndDataBlock expands its captions with the macros
  // of the last data line.
  const int unitsLine = units.empty() ? -1 : Macros.Add("Units=" + units);
  // Grown even when the line is not filled. The caption then stays empty, and EndDataBlock leaves
  // the caption already in the window alone.
  DiagCapts.resize(size_t(RowCounter) + 1);
  TabCapts.resize(size_t(RowCounter) + 1);
  if (Filled(created)) {
    if (DataCSS && vec->GetDCSSpace() != DataCSS)
      if (uint8_t* rec = vec->VRecord()) K_SetDVectorCSS(DataCSS, rec);
    K_QzSetStrField(vec, 16, units);
    K_QzSetStrField(vec, 8, Expand("#SCaption", Caption));
    K_QzSetStrField(vec, 12, Expand("#MCaption", Caption));
    const std::string vcapt = vec->ObjAliase.str();
    DiagCapts[size_t(RowCounter)] = Expand("#DCaption", vcapt);
    TabCapts[size_t(RowCounter)] = Expand("#TCaption", vcapt);
    const std::string ps = Param("#TimePeriodStart");
    if (!ps.empty()) {
      // a bad date stops the import: an error, not a period starting 30.12.1899
      double d = 0;
      // Not a TLevStop, so Run does not turn it into a false result: it reaches the caller of the
      // import.
      if (!K_TryStrToDateTime(ps, d)) throw p3::EConvertError("'" + ps + "' is not a valid date and time");
      if (void* p = K_QzRecField(vec, 20, TK_QzFieldKind::Byte)) (void)p;
      // The date is an eight-byte number at offset 20 of the record, which is not a multiple of
      // eight, so it is copied byte by byte and not written through a double pointer.
      if (uint8_t* rec = vec->VRecord()) std::memcpy(rec + 20, &d, 8);
      K_QzSetIntField(vec, 28, p3::StrToIntDef(Param("#TimePeriodLength"), 1));
      K_QzSetIntField(vec, 32, p3::StrToIntDef(Param("#TimePeriodUnits"), 0));
    }
    // The values must be stored before the attributes are filled, because FillAttrs builds the
    // scale from them.
    ReadValues(r, vec);
    if (TK_QzVAttrs* a = K_VAttrsRecord(K_GetTableVAttrs(Table, idx))) FillAttrs(*a, vec, first);
  }
  // Advances for unfilled lines as well, so that the numbers of the following lines and their
  // captions match their places in the table.
  ++RowCounter;
  if (CartGroup && !(Flags & (K_litDropEmpty | K_litNoMap))) CartWindow(r, vec);
  if (unitsLine >= 0) Macros.Delete(Macros.IndexOfName("Units"));
}

// The cartogram window of a data line, in the table's cartogram group.
void TLevImport::CartWindow(int32_t r, TK_UDVector* vec) {
  (void)r;
  bool created = false;
  TN_UDBase* w = FindOrCreate(K_msdWebCartWins, K_UDQzWCartWinCI, nullptr, ID + "WC", WordForm("WC:", ID), created);
  if (!w) return;
  LinkTo(CartGroup, w, created);
  if (created && w->RefCounter == 0) {  // the group did not take it
    TN_UDBase::ReleaseRef(w);
    if (IDList) {
      const int i = IDList->IndexOfObject(w);
      if (i >= 0) IDList->Delete(i);
    }
    return;
  }
  // The vector is linked before the legend is touched: the legend is the first child of the
  // window, and a window without one needs nothing more.
  LinkTo(w, vec);
  K_QzSetStrField(w, 16, Param("#MapWinID"));
  // the group was given the window before its identifier
  if (auto* g = dynamic_cast<TK_UDQzWCartGroupWin*>(CartGroup)) g->TakeFirstWinID();
  K_QzSetStrField(w, 0, Expand("#PCaption", K_QzGetStrField(w, 0)));
  TN_UDBase* legend = w->DirLength() > 0 ? w->DirChild(0) : nullptr;
  if (!legend) return;
  K_QzSetRefField(legend, 4, MapProj);
  K_QzSetStrField(legend, 8, Expand("#LegendHeader", K_QzGetStrField(legend, 8)));
  const std::string code = Param("#LegFooterDataCode");
  int unitsAt = -1;
  if (!code.empty() && CSpace && DataCSS) {
    // Puts the value of one chosen region, a total for instance, into the legend footer. The code
    // is turned into an element and then into its first position in the data subspace; when any of
    // these is missing, the macro is simply not defined.
    const int32_t elem = CSpace->IndexOfCode(code);
    int32_t pos = -1;
    for (int32_t p = 0; elem >= 0 && p < DataCSS->Count() && pos < 0; ++p)
      if (DataCSS->Entry(p) == elem) pos = p;
    if (pos >= 0 && pos < vec->VLength() && vec->VElemType().TypeCode == K_isDouble) {
      const double v = *static_cast<double*>(vec->PElem(pos));
      // For the value 12.5 and the units " km" the text is "12.5 km". The units are appended as
      // they stand, so a space between must come from them.
      std::string text = p3::Format("%g", v) + K_QzGetStrField(vec, 16);
      if (!K_IsOrdinaryValue(v)) {  // a special value shows its caption
        auto* sra = dynamic_cast<TK_UDRArray*>(SpecSet);
        TK_SpecValsAssistant sv(sra ? sra->R.get() : nullptr);
        const int32_t k = sv.IndexOfValue(v);
        if (k >= 0) text = K_SpecValCaption(sv.GetSpecVal(k));
      }
      unitsAt = Macros.Add("LegFooterDataVal=" + text);
    }
  }
  K_QzSetStrField(legend, 12, Expand("#LegendFooter", K_QzGetStrField(legend, 12)));
  // Removed at once, so the value of this line's region cannot show up in a text expanded later.
  if (unitsAt >= 0) Macros.Delete(Macros.IndexOfName("LegFooterDataVal"));
  std::string n;
  if (!(n = Param("#LegColCount")).empty()) K_QzSetIntField(legend, 16, p3::StrToIntDef(n, 0));
  if (!(n = Param("#LegRowCount")).empty()) K_QzSetIntField(legend, 20, p3::StrToIntDef(n, 0));
}

void TLevImport::HLine(int32_t r, char letter) {
  BuildLineLists(r);
  // "H" makes a window with one document per region and "h" a window with a single file. The
  // caption fields of the first kind start 8 bytes further on, which the offset below accounts
  // for.
  const bool vecWin = letter == 'H';
  const int type = vecWin ? K_msdWebVHTMRefWins : K_msdWebHTMRefWins;
  const int ci = vecWin ? K_UDQzWVHTMWinCI : K_UDQzWHTMWinCI;
  if (ID.empty()) ID = FolderID() + "_(0)";
  LineCapt = Caption;
  bool created = false;
  TN_UDBase* w = FindOrCreate(type, ci, DataFolder, ID, WordForm("", ID), created,
                              !(Flags & K_litCaptionsOnly));
  if (!w) return;
  if (created) LineIDOut = w->ObjName.str();
  if (Filled(created)) {
    const std::string path = Param("#HTMPath");
    const int32_t off = vecWin ? 8 : 0;
    if (!vecWin) {
      K_QzSetStrField(w, 24, path);
      if (path.empty()) Msg(Ru("ПРЕДУПРЕЖДЕНИЕ: не задано имя файла в") + LineName(r), 2);
    } else if (created) {
      auto* v = dynamic_cast<TK_UDVector*>(w);
      bool any = false;
      if (v && DataCSS) {
        if (uint8_t* rec = v->VRecord()) K_SetDVectorCSS(DataCSS, rec);
        const int32_t n = v->VLength();
        for (const auto& dc : DataCols) {
          if (dc.Pos < 0 || dc.Pos >= n) continue;
          const std::string_view c = Cell(r, dc.Col);
          if (!c.empty()) any = true;
          // Each region's document name is the common path followed by the text of its cell, so
          // the path must bring its own separator. Only a new window is filled this way; one found
          // again keeps its names even on a refill.
          K_QzSetStr(v->PElem(dc.Pos), path + std::string(c));
        }
      }
      if (!any) Msg(Ru("ПРЕДУПРЕЖДЕНИЕ: не заданы параметры HTML-документа в") + LineName(r), 2);
    }
    const std::string c1 = Expand("#SCaption", K_QzGetStrField(w, off));
    K_QzSetStrField(w, off, c1);
    K_QzSetStrField(w, off + 4, Expand("#MCaption", c1));
    K_QzSetStrField(w, off + 8, c1);
    K_QzSetStrField(w, off + 16, Param("#HTMWinID"));
  }
  // A window outside a group stays a plain child of the data folder. Telling LinkTo that the
  // window is new leaves out the search for an existing link.
  if (WinGroup) LinkTo(WinGroup, w, created);
}

// The one-element subspace of the diagram's fixed region: by element code
// ("#DFixDataCode", else "#DFixRegCode"), else by position in the data
// subspace ("#DFixDataInd", else "#DFixRegion"); nil when none is given or
// the element is not there.
TK_UDDCSSpace* TLevImport::FixedRegion() {
  if (!CSpace) return nullptr;
  int32_t elem = -1;
  std::string code = Param("#DFixDataCode");
  if (code.empty()) code = Param("#DFixRegCode");
  if (!code.empty()) {
    elem = CSpace->IndexOfCode(code);
  } else {
    std::string pos = Param("#DFixDataInd");
    if (pos.empty()) pos = Param("#DFixRegion");
    int32_t p;
    if (pos.empty() || !p3::TryStrToInt(pos, p) || !DataCSS) return nullptr;
    elem = DataCSS->Entry(p);
  }
  if (elem < 0) return nullptr;
  const std::string alias = (Root->ObjAliase.empty() ? Root->ObjName.str() : Root->ObjAliase.str()) + " DFR";
  // Looks for an existing one-element subspace first, so the diagrams of many tables that fix the
  // same region share it.
  return FindOrCreateSubspace({elem}, "***###???DFR", alias, true);
}

void TLevImport::EndDataBlock() {
  // In this mode no windows are made: the block only removes a data folder that stayed without
  // children, and the import root is exempt.
  if (Flags & K_litDropEmpty) {
    if (DataFolder && DataFolder != Root && DataFolder->DirLength() == 0 && DataFolder->Owner) {
      if (IDList)
        for (int i; (i = IDList->IndexOfObject(DataFolder)) >= 0;) IDList->Delete(i);
      // the level records must not keep the folder that goes now
      TN_UDBase* owner = DataFolder->Owner;
      // Goes before the deletion, as RestoreFolders would otherwise bring back a pointer to the
      // deleted folder. The owner takes its place in the records.
      for (TLevRec& rec : Stack)
        if (rec.DataFolder == DataFolder) rec.DataFolder = owner;
      owner->DeleteOneChild(DataFolder);
      DataFolder = nullptr;
    }
  } else if (DataFolder && Table) {
    // 1. one common range when no vector has its own limits
    const int32_t n = Table->GetSubTreeHigh() + 1;
    bool given = false;
    double lo = 0, hi = 0;
    bool first = true;
    for (int32_t i = 0; i < n; ++i) {
      TK_QzVAttrs* a = K_VAttrsRecord(K_GetTableVAttrs(Table, i));
      if (!a) continue;
      if (a->AutoMinMax) given = true;
      // Gathers the widest range over the vectors of the table: ranges 2 to 10 and 0 to 7 give 0
      // to 10. With it the scales of the diagram rows can be compared. Vectors without attributes
      // are passed over.
      if (first || a->VMin < lo) lo = a->VMin;
      if (first || a->VMax > hi) hi = a->VMax;
      first = false;
    }
    if (!given && !first)
      for (int32_t i = 0; i < n; ++i)
        if (TK_QzVAttrs* a = K_VAttrsRecord(K_GetTableVAttrs(Table, i)))
          a->AutoMinMax = 1, a->VMin = lo, a->VBase = lo, a->VMax = hi;
    const std::string f = FolderID();
    // Writes the window's caption and the captions of the data lines into its first section
    // record. The caption list is only lengthened, and an empty caption leaves the stored text,
    // which keeps the texts of lines that were not filled.
    auto section = [&](TN_UDBase* w, const std::string& caption, const std::vector<std::string>& capts) {
      void* p = K_QzRecField(w, 40, TK_QzFieldKind::RecArray);
      TK_RArray* secs = p ? K_GetRArrayAt(p) : nullptr;
      if (!secs || secs->ALength() < 1) return;
      auto* rec = static_cast<uint8_t*>(secs->ElemPtr(0));
      K_QzSetStr(rec, caption);
      TK_RArray* ec = K_GetRArrayAt(rec + 8);
      if (!ec || ec->ElemSType.TypeCode != K_isString) return;
      if (ec->ALength() < int32_t(capts.size())) ec->ASetLength(int32_t(capts.size()));
      for (size_t i = 0; i < capts.size(); ++i)
        if (!capts[i].empty()) K_QzSetStr(ec->ElemPtr(int32_t(i)), capts[i]);
    };
    TN_UDBase* diag = nullptr;
    TN_UDBase* tabw = nullptr;
    // Run calls this before it builds the lists of the next line, so parameters and macros here
    // are still those of the last data line. Caption and ID may already belong to the next line,
    // which is why only ShortCapt and the folder ID are used.
    std::string s = Param("#SkipWEB-Diagram");
    if (s.empty() || s == "0") {
      bool created = false;
      diag = FindOrCreate(K_msdWebLDiagramWins, K_UDQzWLDiagramWinCI, DataFolder, "~WLD" + f,
                          WordForm(Ru("WEB диаграмма:"), f), created);
      if (diag && Filled(created)) {
        // The old links go first, because the window is to show this table alone and LinkTo only
        // adds.
        ClearLogical(diag);
        OrByte(diag, 32, 2, false);
        const std::string c = Expand("#DiagramCaption", ShortCapt);
        K_QzSetStrField(diag, 0, c);
        K_QzSetStrField(diag, 16, Param("#DiagramWinID"));
        K_QzSetRefField(diag, 24, DiagProj);
        if (Flags & K_litNoMap) OrByte(diag, 12, 2, true);
        LinkTo(diag, Table);
        section(diag, c, DiagCapts);
        K_QzSetRefField(diag, 48, FixedRegion());
      }
    }
    s = Param("#SkipWEB-Table");
    if (s.empty() || s == "0") {
      bool created = false;
      tabw = FindOrCreate(K_msdWebTableWins, K_UDQzWTableWinCI, DataFolder, "~WWT" + f,
                          WordForm(Ru("WEB таблица:"), f), created);
      if (tabw && Filled(created)) {
        ClearLogical(tabw);
        OrByte(tabw, 32, 2, false);
        const std::string c = Expand("#TableCaption", ShortCapt);
        K_QzSetStrField(tabw, 0, c);
        K_QzSetStrField(tabw, 16, Param("#TableWinID"));
        K_QzSetRefField(tabw, 44, NMECSS);
        K_QzSetStrField(tabw, 48, Param("#TabSideheadCaption"));
        if (Flags & K_litNoMap) OrByte(tabw, 12, 1, true);
        LinkTo(tabw, Table);
        section(tabw, c, TabCapts);
      }
    }
    s = Param("#SkipWEB-Group");
    if (s.empty() || s == "0") WindowGroupStep();
    if (WinGroup && Filled(WinGroupCreated)) {
      // The order of these links is the order of the windows in the group: diagram, table,
      // cartograms. A window that was skipped is null, which LinkTo ignores, and links already
      // there are not doubled.
      LinkTo(WinGroup, diag);
      LinkTo(WinGroup, tabw);
      LinkTo(WinGroup, CartGroup);
      K_QzSetStrField(WinGroup, 20, Param("#AddMSWParsList"));
    }
    if (WinGroup) {
      // The first group to become known serves the sites still waiting. Without a group at the end
      // of this block they go on waiting for a later one.
      for (auto it = PendingSites.rbegin(); it != PendingSites.rend(); ++it) K_QzSetRefField(*it, 4, WinGroup);
      PendingSites.clear();
    }
  }
  Table = nullptr;
  RowCounter = 0;
  CartGroup = nullptr;
  DiagCapts.clear();
  TabCapts.clear();
}

// ------------------------------------------------------------ the run

bool TLevImport::Run() {
  Prefix = Ru("ИСТОЧНИК ") + "\"" + Source + "\"\r\n";
  // Done before the header is read, since ParseHeader already tests the re-import flag.
  if (Flags & K_litCaptionsOnly) Flags |= K_litReimport;
  if (Flags & K_litRefill) Flags |= K_litRefillSet;
  if (!ParseHeader()) return false;

  if (IDListRef && *IDListRef) {
    // A list passed in is continued, so several tables imported one after another can find each
    // other's objects. Otherwise a re-import builds one from the whole user tree, and an import
    // that is neither works without a list.
    IDList = *IDListRef;
  } else if (Flags & K_litReimport) {
    IDList = new p3::THashedStringList;
    OwnIDList = true;
    if (IDListRef) *IDListRef = nullptr;
    TK_ScanQzUDSubTree scan;
    scan.NameMode = 18;
    scan.Scan(K_UserRootObj() ? K_UserRootObj() : Root, 0, &TK_ScanQzUDSubTree::CollectNames);
    for (int i = 0; i < scan.NameList.Count(); ++i) IDList->AddObject(scan.NameList[i], scan.NameList.Objects(i));
  }

  Ini.ReadSectionValues("Macro", IniMacros);
  const int32_t nrec = RecCount();
  const int32_t nfield = FieldCount();
  bool stopped = false;  // a stop fails the import; what it made stays
  try {
    if (FirstDataCol > 0 && FirstDataCol < nfield - 1) {
      // When this step is left out, CodeSpaceDone stays false: structural and window lines still
      // work, but the first data line to reach DLine stops the import.
      if (!CodeSpaceStep()) throw TLevStop{};
      SpecValuesStep();
    }
    // level 0
    {
      TLevRec r0;
      r0.DataFolder = Root;
      r0.WebFolder = WebRoot;
      r0.Own = std::make_shared<p3::THashedStringList>();
      r0.Sect = std::make_shared<p3::THashedStringList>();
      // The "Common" section becomes the own list of level 0, which makes its entries the defaults
      // that parameter inheritance ends with.
      Ini.ReadSectionValues("Common", *r0.Own);
      const std::string params = r0.Own->Values("#Params");
      if (!params.empty()) Ini.ReadSectionValues(params, *r0.Sect);
      r0.Parent = std::make_unique<p3::TStringList>();
      r0.Parent->AddObject("P=.", nullptr);
      r0.Parent->Add("Caption=");
      r0.Parent->Add("LCaption=");
      Stack.push_back(std::move(r0));
    }
    DataFolder = Root;
    WebFolder = WebRoot;
    FolderIDText = FolderIDOf(Root);
    if (N_PBCaller) N_PBCaller->Start(double(std::max(0, nrec - 1)));

    for (int32_t r = 1; r < nrec; ++r) {
      if (N_PBCaller) N_PBCaller->Update(double(r));
      ID = p3::Trim(IDCol >= 0 ? Cell(r, IDCol) : std::string_view());
      LineIDOut.clear();
      const std::string first(Cell(r, 0));
      const std::string ltype = p3::Trim(Cell(r, LevelTypeCol));
      auto addClip = [&](const std::string& id) {
        if (!(Flags & K_litCollectIDs)) return;
        if (!ClipText.empty()) ClipText += Transp() ? "\t" : "\r\n";
        ClipText += id;
      };
      if (first.empty() || first[0] == '*' || ltype.empty() || ltype[0] == '*') {
        // The ID is collected for skipped lines too, so the text on the clipboard has one entry
        // per table line and can be pasted back as a column. As PrevLetter stays unchanged, a
        // commented line does not end a data block.
        addClip(ID);
        continue;
      }
      std::string type = ltype;
      char letter = type[0];
      const bool structural = letter == 'L' || letter == 'G' || letter == 'T';
      Caption = p3::Trim(CaptionCol >= 0 ? Cell(r, CaptionCol) : std::string_view());
      LCaption = p3::Trim(LCaptionCol >= 0 ? Cell(r, LCaptionCol) : std::string_view());
      if (Caption.empty()) Caption = LCaption;
      if (LCaption.empty()) LCaption = Caption;
      if (letter == 'L' && r + 1 < nrec) {
        const std::string next = p3::Trim(Cell(r + 1, LevelTypeCol));
        // An L line directly above a data line is carried out as a T line, so the table needs no
        // separate mark: "L2" followed by "D" acts as "T2". Only the very next line is looked at,
        // so a commented line between them prevents it.
        if (!next.empty() && next[0] == 'D') type[0] = letter = 'T';
      }
      if (letter != 'D' && PrevLetter == 'D') {
        // The data lines stood one level below their table. The block is finished while its level
        // record and lists are still there, then the folders are restored from that record, and
        // only after that is the record cut off.
        EndDataBlock();
        const int dataLevel = Level;
        if (WinGroup && WinGroupLevel >= dataLevel) WinGroup = nullptr, WinGroupLevel = -1;
        Level = std::max(0, Level - 1);
        if (dataLevel < int(Stack.size())) RestoreFolders(Stack[size_t(dataLevel)]);
        Stack.resize(size_t(Level) + 1);
        PrevLevel = Level;
      }
      if (letter != 'D') {
        std::string rest = type.substr(1);
        if (rest.empty()) {
          // A bare mark takes its direction from its neighbour: a T under an L or G goes one level
          // down, and an L or G after a T without data comes back up.
          if (letter == 'T' && (PrevLetter == 'L' || PrevLetter == 'G')) rest = "+";
          else if ((letter == 'L' || letter == 'G') && PrevLetter == 'T') rest = "-";
        }
        int nl;
        if (rest.empty()) {
          nl = PrevLevel;
        } else if (rest[0] == '+') {
          nl = PrevLevel + 1;
        } else if (rest[0] == '-') {
          int32_t n;
          // After a line at level 2 the marks "+", "-", "-2", "1" and an empty one give the levels
          // 3, 1, 0, 1 and 2. "-0" also goes up by one, and a text that is no number counts as
          // level 0.
          nl = (p3::TryStrToInt(rest.substr(1), n) && n != 0) ? PrevLevel - n : PrevLevel - 1;
        } else {
          nl = p3::StrToIntDef(rest, 0);
        }
        // A structural line may go at most one level deeper, so no level is skipped and each has
        // its record. Other lines cannot open a level at all.
        const int maxLevel = std::min(kLevMaxLevel, PrevLevel + (structural ? 1 : 0));
        if (!LevelSeen && nl != 0)
          Stop(Ru("ОШИБКА: нарушена разметка - отсутствует уровеь L0 в") + LineName(r) + ColWord(1) + "#LevelType" +
               Ru(" -> загрузка прервана"));
        if (nl < 0 || nl > maxLevel)
          Stop(Ru("ОШИБКА: нарушена разметка - номер уровня ") + std::to_string(nl) + " " + Ru("в") + LineName(r) +
               ColWord(1) + "#LevelType" + Ru(", необходим номер уровня больше 0 и не больше ") +
               std::to_string(maxLevel) + Ru(" -> загрузка прервана"));
        LevelSeen = true;
        // A group ends when the table returns above its level, or when an L or G line follows at
        // the same level. A T line at that level keeps the group open, so its windows join it.
        if (WinGroup && (nl < WinGroupLevel || (nl == WinGroupLevel && (letter == 'L' || letter == 'G'))))
          WinGroup = nullptr, WinGroupLevel = -1;
        // The record one above the new level was written when that level was opened, so it holds
        // the folders of the last line at the new level. It must be read before the stack is cut.
        if (nl < PrevLevel && nl + 1 < int(Stack.size())) RestoreFolders(Stack[size_t(nl) + 1]);
        if (structural && nl == PrevLevel + 1) {
          TLevRec rec;
          rec.DataFolder = DataFolder, rec.WebFolder = WebFolder;
          // Own and Sect still belong to the line above, because BuildLineLists has not run yet;
          // that line is the parent whose parameters this level inherits.
          rec.Own = Own, rec.Sect = Sect;
          rec.NewData = NewData, rec.NewWeb = NewWeb;
          rec.Parent = NewParentList();
          Stack.push_back(std::move(rec));
        }
        if (structural && int(Stack.size()) > nl + 1) Stack.resize(size_t(nl) + 1);
        Level = nl;
      } else if (PrevLetter == 'T') {
        if (Level + 1 > kLevMaxLevel)
          Stop(Ru("ОШИБКА: нарушена разметка - номер уровня ") + std::to_string(Level + 1) + " " + Ru("в") +
               LineName(r) + ColWord(1) + "#LevelType" + Ru(", необходим номер уровня больше 0 и не больше ") +
               std::to_string(kLevMaxLevel) + Ru(" -> загрузка прервана"));
        TLevRec rec;
        rec.DataFolder = DataFolder, rec.WebFolder = WebFolder;
        rec.Own = Own, rec.Sect = Sect;
        rec.NewData = NewData, rec.NewWeb = NewWeb;
        rec.Parent = NewParentList();
        Stack.resize(size_t(Level) + 1);
        Stack.push_back(std::move(rec));
        ++Level;
      }
      // Has to wait until the stack is final: the lists of this line replace those just saved in
      // the record, and the macro list needs the right parent level.
      BuildLineLists(r);
      BuildMacroList(r, structural);
      switch (letter) {
        case 'L':
          StructuralLine(r, letter);
          LLine(r);
          break;
        case 'G':
          StructuralLine(r, letter);
          GLine(r);
          break;
        case 'T':
          StructuralLine(r, letter);
          TLine(r);
          break;
        case 'D':
          if (DataFolder) DLine(r);
          break;
        case 'H':
        case 'h':
          if (DataFolder) HLine(r, letter);
          break;
        default:
          if (DataFolder)
            Stop(Ru("ОШИБКА: нарушена разметка - в ") + LineName(r) + ColWord(1) + "#LevelType" + " \"" + ltype +
                 "\"" + Ru(" -> загрузка прервана"));
      }
      PrevLetter = letter;
      PrevLevel = Level;
      addClip(LineIDOut.empty() ? ID : LineIDOut);
    }
  } catch (const TLevStop&) {
    stopped = true;
  }
  // Also runs after a stop, so the IDs collected up to the faulty line are not lost.
  if ((Flags & K_litCollectIDs)) K_PutTextToClipboard(ClipText, true);
  // The table has no line after its last block to close it, so this is done here, also when a stop
  // ended the import below some finished data lines.
  if (PrevLetter == 'D' && Table) {
    try {
      EndDataBlock();
    } catch (const TLevStop&) {
      stopped = true;
    }
  }
  if (N_PBCaller) N_PBCaller->Finish();
  return !stopped;
}

}  // namespace

bool K_ImportLevelTable(uint16_t flags, TN_UDBase* root, TN_UDBase* webRoot, const TK_CellTable& cells,
                        const p3::TMemIniFile& ini, std::string_view sourceName, p3::THashedStringList** idList,
                        const TK_MessageSink& onMessage) {
  // Without a root there is no folder to import into, so the call fails at once and without a
  // message.
  if (!root) return false;
  TLevImport imp(flags, root, webRoot, cells, ini, sourceName, idList, onMessage);
  return imp.Run();
}

bool K_ImportLevelTable(uint16_t flags, TN_UDBase* root, TN_UDBase* webRoot, const TN_ASArray& cells,
                        const p3::TMemIniFile& ini, std::string_view sourceName, p3::THashedStringList** idList,
                        const TK_MessageSink& onMessage) {
  if (!root) return false;
  // The cell table is a temporary that lives until the call returns, which is long enough for the
  // reference the importer keeps.
  return K_ImportLevelTable(flags, root, webRoot, TK_CellTable(cells), ini, sourceName, idList, onMessage);
}

void K_FreeLevImportIDList(p3::THashedStringList*& idList) {
  // For the list an import left in idList, which the caller owns from then on. Deleting a null
  // list does nothing, and the pointer is cleared so that a following re-import builds a new list.
  // The atlas objects the list refers to are not deleted here.
  delete idList;
  idList = nullptr;
}
