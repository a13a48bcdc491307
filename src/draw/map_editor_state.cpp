// The map editor's global objects, the debug output channels and the run's
// protocol.
#include "draw/map_editor_state.h"

#include "base/file_environment.h"
#include "base/hooks.h"
#include "base/ini_values.h"
#include "draw/context.h"
#include "draw/hooks.h"
#include "spl/compiler.h"
#include "tree/type_codes.h"
#include "geo/hooks.h"
#include "platform/datetime.h"
#include "platform/files.h"
#include "platform/text.h"
#include "tree/objects.h"

TN_MEGlobObj* N_MEGlobObj = nullptr;
TN_StateString* N_StateString = nullptr;

double N_MENow() {
  if (const auto& now = N_MEClockHooks().Now) return now();
  return p3::Now();
}

TN_MEGlobObj::TN_MEGlobObj() : GCont(std::make_unique<TN_GlobCont>()), MacroProc(std::make_unique<TK_MRProcess>()) {
  ClipboardDir = new TN_UDBase;
  ClipboardDir->ObjName = "ClipboardDir";
  ClipboardDir->RefCounter = 1;
  Protocol.Add("Application Started at " + p3::DateTimeToStr(N_MENow()));
  Protocol.Add("");
  HelpFilesCache.SetSorted(true);
  RAFillNumParams.V2 = 10.0;
  RAFillNumParams.Scale = 1.0;
  RAFillNumParams.NumDigits = 3;
  RAFillNumParams.Exponent = 1.0;
  RAFillColParams.Color2 = 0xFFFFFF;
  RAFillStrParams.Format.Assign("%3d");
  TwoDRAFillNumParams.A = 1.0;
  TwoDRAFillNumParams.B = 10.0;
  TwoDRAFillNumParams.C = 1.01;
  TwoDRAFillNumParams.Format.Assign("* %f *");
  OnShowStatus = [this](const std::string& Text) { ShowStatus(Text); };
}

TN_MEGlobObj::~TN_MEGlobObj() {
  RAFillStrParams.Format.Assign({});
  if (TK_RArray* Numbers = RAFillStrParams.Numbers.Get()) TK_RArray::ARelease(Numbers);
  TwoDRAFillNumParams.Format.Assign({});
  TN_UDBase::ReleaseRef(ClipboardDir);
  for (int i = 0; i < HelpFilesCache.Count(); ++i)
    delete static_cast<p3::TStringList*>(HelpFilesCache.Objects(i));
}

void TN_MEGlobObj::ShowStatus(const std::string& /*Text: for RAEditForm's status bar*/) {}

void TN_MEGlobObj::CompileEditedSPLText(const std::string& Text) {
  if (!EditedSPLUnit) return;
  TK_UDUnit*& Unit = *EditedSPLUnit;
  TN_UDBase* Old = Unit;
  Unit = nullptr;
  TN_UDBase::ReleaseRef(Old);
  TK_UDUnit* NewUnit = nullptr;
  const bool Compiled = K_CompileSPLUnitText(Text, NewUnit);
  if (!NewUnit) return;
  // The variable holds one reference of its own; a unit that the SPL folder
  // holds as well stays there when the variable lets it go.
  if (Compiled) {
    // A free-standing unit comes uncounted.
    if (NewUnit->Owner)
      ++NewUnit->RefCounter;
    else if (NewUnit->RefCounter < 1)
      NewUnit->RefCounter = 1;
    Unit = NewUnit;
  } else if (!NewUnit->Owner) {
    TN_UDBase* Failed = NewUnit;
    TN_UDBase::ReleaseRef(Failed);
  }
}

TN_StateString::TN_StateString() { Timer.Start(); }

void TN_StateString::ShowString(const std::string& Text) {
  if (OnString) OnString(Prefix + Text);
}

void N_CreateMEGlobals() {
  if (!N_StateString) {
    N_StateString = new TN_StateString;
    // The geometry runs' state texts reach the map editor's state string.
    auto h = N_StateStringHooks();
    h.Show = [](const std::string& Text) {
      if (N_StateString) N_StateString->ShowString(Text);
    };
    N_SetStateStringHooks(h);
  }
  if (!N_MEGlobObj) {
    N_MEGlobObj = new TN_MEGlobObj;
    // The geometry runs' and the action procedures' status texts reach the
    // map editor's status handler.
    auto s = N_StatusTextHooks();
    s.Show = [](const std::string& Text) {
      if (N_MEGlobObj && N_MEGlobObj->OnShowStatus) N_MEGlobObj->OnShowStatus(Text);
    };
    N_SetStatusTextHooks(s);
  }
}

void N_FreeMEGlobals() {
  delete N_MEGlobObj;
  N_MEGlobObj = nullptr;
  delete N_StateString;
  N_StateString = nullptr;
  auto h = N_StateStringHooks();
  h.Show = nullptr;
  N_SetStateStringHooks(h);
  auto s = N_StatusTextHooks();
  s.Show = nullptr;
  N_SetStatusTextHooks(s);
}

namespace {
uint32_t g_debChannelRunMask = 0;  // channels written to in this run
}  // namespace

void N_WriteToDebChannel(int32_t Channel, const std::string& Text) {
  const std::string name = K_ExpandFileName("(#DebOutFiles#)Chn" + std::to_string(Channel) + ".txt");
  std::string out;
  const uint32_t bit = 1u << (uint32_t(Channel) % 32u);
  const std::string now = p3::DateTimeToStr(N_MENow());
  if (!(g_debChannelRunMask & bit)) {
    g_debChannelRunMask |= bit;
    out += "\r\n### New Session: ***  " + now + "  ***\r\n";
  }
  if (p3::UpperCase(p3::Trim(Text)) == "##CURTIME")
    out += "   ***  " + now + "  ***";
  else
    out += Text;
  out += "\r\n";
  p3::TFileStream f(name, p3::FileExists(name) ? p3::fmOpenReadWrite : p3::fmCreate);
  f.Seek(0, p3::soEnd);
  f.Write(out.data(), int64_t(out.size()));
}

void N_ResetDebChannelRunMask() { g_debChannelRunMask = 0; }

void N_AddErrLine(const std::string& Text) {
  if (!N_MEGlobObj) return;
  N_MEGlobObj->Protocol.Add(Text);
  if (const auto& addLine = N_ShowInfoHooks().AddLineIfOpen) addLine(Text);
}

void N_ShowProtocol(const std::string& Caption, void* /*OwnerForm: the info window has none*/) {
  if (!N_MEGlobObj) return;
  if (const auto& showText = N_ShowInfoHooks().ShowText) showText(Caption, N_MEGlobObj->Protocol);
}

namespace {
// A one-byte setting of "VBAParams": its SPL value text when the type is
// known (a set in brackets, a member name), else a number.
uint8_t ReadVBAByte(std::string_view Key, std::string_view TypeName, uint8_t Default) {
  // Looked up now: the types of an earlier start-up may be gone.
  const int32_t TypeCode = K_FindSPLTypeCode(TypeName).TypeCode;
  if (TypeCode != K_UnknownTypeCode && K_GetSPLTypeSize(TK_SPLDataType(TypeCode, 0)) == 1) {
    uint8_t Value = Default;
    N_MemIniToSPLValue("VBAParams", Key, &Value, TypeCode);
    return Value;
  }
  return uint8_t(N_MemIniToInt("VBAParams", Key, Default));
}
}  // namespace

void TN_MEGlobObj::ReadWordSettings() {
  WordFlags = ReadVBAByte("WordFlags", "TN_MEWordFlags", 3);
  WordPSMode = ReadVBAByte("WordPSMode", "TN_MEWordPSMode", 3);
  WordMinVersion = N_MemIniToInt("VBAParams", "WordMinVersion", 8);
}

std::string TN_MEGlobObj::GetWordForm(const std::string& Word, int32_t Form) const {
  const std::string NotFound = "Not Found";
  if (!DeclTable || Form < 0 || Form > 7) return NotFound;
  const int32_t i = DeclTable->IndexOfName(Word);
  if (i < 0) return NotFound;
  const std::string Forms = DeclTable->ValueFromIndex(i);
  size_t Beg = 0;
  for (int32_t f = 0; f < Form; ++f) {
    Beg = Forms.find(',', Beg);
    if (Beg == std::string::npos) return NotFound;
    ++Beg;
  }
  return Forms.substr(Beg, Forms.find(',', Beg) - Beg);
}
