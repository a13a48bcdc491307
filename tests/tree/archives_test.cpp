// Archives as files: sections saved inline and in files of their own,
// the environment description, undo and redo, undo folders of two processes,
// saves failing at every write, and the visual-tree group operations.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <map>
#include <optional>

#include "base/hooks.h"
#include "base/text_buffer.h"
#include "base/info_watch.h"
#include "hooks_scope.h"
#include "tree/atomic_files.h"
#include "tree/memory_blocks.h"
#include "tree/text_archive.h"
#include "tree/view_updates.h"
#include "archive_files_fixture.h"
#include "tree/hooks.h"
#include "hooks_scope.h"

namespace {

struct ArchivesTest : ArchFilesTest {
  TN_UDBase* NewArchive(const std::string& file) {
    TN_UDBase* a = K_CreateArchiveNode(file);
    *K_GetArchiveData(a).New = 1;
    K_CurArchive = a;
    K_SetCACursor(a);
    return a;
  }
  // UserRoot\data, UserRoot\Sec (stored in sec.sdb) with s1 and a memory block.
  TN_UDBase* Populate(TN_UDBase* a) {
    TN_UDBase* user = Node(a, "UserRoot");
    Node(user, "data")->ObjInfo = p3::HString("d");
    TN_UDBase* sec = Node(user, "Sec");
    sec->ObjFlags |= K_fpObjSLSRoot;
    sec->ObjInfo = p3::HString(F("sec.sdb"));
    Node(sec, "s1")->ObjInfo = p3::HString("v1");
    auto* mem = new TN_UDMem;
    mem->ObjName = "m";
    mem->SelfMem.SetLength(3);
    sec->AddOneChild(mem);
    return sec;
  }
  TN_UDBase* Reload(const std::string& file, uint32_t mode = 0) {
    TN_UDBase* b = K_CreateArchiveNode(file);
    EXPECT_TRUE(K_LoadArchive(b, file, mode));
    return b;
  }
  bool SameUserRoots(TN_UDBase* a, TN_UDBase* b, int mask = kCompareMask) {
    return TN_UDBase::CompareTree(K_GetArchUserRoot(a), K_GetArchUserRoot(b), mask);
  }
  std::string UserData(TN_UDBase* a) { return K_GetArchUserRoot(a)->DirChildByObjName("data")->ObjInfo.str(); }
  // Text archives keep no dates unless the text save flags ask for them.
  static constexpr int kTextMask = kCompareMask & ~K_cmfObjDateTime;
};

// The info lines written while it lives (an info watch writing to the console).
struct InfoLines {
  std::vector<std::string> lines;
  TK_InfoWatch* prevWatch = K_InfoWatch;
  TK_InfoWatch watch{0, "", nullptr};
  std::optional<p3test::HooksScope<TK_IWConsoleHooks>> prevSink;
  InfoLines() {
    watch.Console = true;
    watch.Flags = K_iwfNoLineNumbers;
    prevSink.emplace(K_SetIWConsoleHooks, TK_IWConsoleHooks{[this](const std::string& l) { lines.push_back(l); }});
    K_InfoWatch = &watch;
  }
  ~InfoLines() {
    prevSink.reset();
    K_InfoWatch = prevWatch;
  }
  InfoLines(const InfoLines&) = delete;
  InfoLines& operator=(const InfoLines&) = delete;
  bool Has(const std::string& part) const {
    for (const std::string& l : lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
};

TEST_F(ArchivesTest, FileKindsAndEnvironmentDescription) {
  EXPECT_EQ(K_GetArchiveFileKind("A.SDT"), 1);
  EXPECT_EQ(K_GetArchiveFileKind("A.sdb"), 0);
  EXPECT_EQ(K_GetArchiveFileKind("A"), 0);
  EXPECT_EQ(K_GetArchiveFileKind("A.xml"), 2);
  K_NewArchAppID = "P3R";
  const std::string d = K_InitFilesEnvByArchInfo(F("") + "\\", "x.sdb", "Europe");
  EXPECT_NE(d.find("FilesEnvID=Europe"), std::string::npos);
  EXPECT_NE(d.find("AppID=P3R"), std::string::npos);
  EXPECT_NE(d.find("ArchFmtMinVer="), std::string::npos);
  EXPECT_NE(d.find("ArchFmtCurVer="), std::string::npos);
  TN_UDBase* a = NewArchive(F("e.sdb"));
  a->ObjInfo = p3::HString("Asia");
  EXPECT_EQ(K_GetArchEnvValue("FilesEnvID", a), "Asia");
  K_SetArchEnvValue("Extra", "1", a);
  EXPECT_EQ(K_GetArchEnvValue("Extra", a), "1");
  EXPECT_EQ(K_GetArchEnvValue("FilesEnvID", a, true), "Asia");
  K_NewArchAppID.clear();
}

// Opening twice (in another case) only makes it current; a file that does
// not load leaves no archive and the previous current one.
TEST_F(ArchivesTest, OpenKeepsOneObjectPerFile) {
  TN_UDBase* a = NewArchive(F("o.sdb"));
  Populate(a);
  ASSERT_TRUE(K_SaveArchive(a, 0));
  K_CurArchive = nullptr;
  EXPECT_TRUE(K_OpenArchive(F("O.SDB"), 0));
  EXPECT_EQ(K_CurArchive, a);
  EXPECT_EQ(archs->DirLength(), 1);
  WriteBytes(F("bad.sdb"), "Data_Tree garbage");
  EXPECT_FALSE(K_OpenArchive(F("bad.sdb"), 0));
  EXPECT_EQ(K_CurArchive, a);
  EXPECT_EQ(archs->DirLength(), 1);
  EXPECT_FALSE(K_OpenArchive(F("none.sdb"), 0, true));
}

// A changed section goes inline first (its file is not written); saved with
// the inline-to-files mode it goes to its own file; both reload equal. A
// missing binary section file is replaced by its ".sdt" copy.
TEST_F(ArchivesTest, ChangedSectionInlineThenInItsOwnFile) {
  TN_UDBase* a = NewArchive(F("arch.sdb"));
  TN_UDBase* sec = Populate(a);
  K_MarkChanged(sec->DirChildByObjName("s1"), false);
  EXPECT_TRUE(sec->ClassFlags & K_ChangedSLSRBit);
  EXPECT_FALSE(*K_GetArchiveData(a).Changed);  // a section change stays in the section
  ASSERT_TRUE(K_SaveArchive(a, 0));
  EXPECT_TRUE(sec->ObjFlags & K_fpObjSLSJoined);
  EXPECT_FALSE(fs::exists(F("sec.sdb")));
  TN_UDBase* b = Reload(F("arch.sdb"));
  EXPECT_TRUE(SameUserRoots(a, b)) << (K_CompareLogList ? K_CompareLogList->Text() : "");

  sec->DirChildByObjName("s1")->ObjInfo = p3::HString("v2");
  K_MarkChanged(sec->DirChildByObjName("s1"), false);
  EXPECT_TRUE(*K_GetArchiveData(a).Changed);  // inline now: the archive changed
  ASSERT_TRUE(K_SaveArchive(a, K_smInlineToFiles));
  EXPECT_FALSE(sec->ObjFlags & K_fpObjSLSJoined);
  EXPECT_TRUE(fs::exists(F("sec.sdb")));
  TN_UDBase* c = Reload(F("arch.sdb"));
  TN_UDBase* csec = K_GetArchUserRoot(c)->DirChildByObjName("Sec");
  ASSERT_NE(csec, nullptr);
  EXPECT_EQ(csec->DirLength(), 2);
  EXPECT_TRUE(SameUserRoots(a, c)) << (K_CompareLogList ? K_CompareLogList->Text() : "");

  fs::rename(F("sec.sdb"), F("sec.sdt"));
  TN_UDBase* d = Reload(F("arch.sdb"));
  EXPECT_TRUE(SameUserRoots(a, d)) << "loaded from the .sdt copy";
  EXPECT_EQ(d->ObjInfo.str(), a->ObjInfo.str());

  // a section reloaded alone gets its file's contents back
  TN_UDBase* dsec = K_GetArchUserRoot(d)->DirChildByObjName("Sec");
  dsec->DirChildByObjName("s1")->ObjInfo = p3::HString("edited");
  TN_UDBase* links = Node(K_GetArchUserRoot(d), "links");
  links->AddOneChild(dsec->DirChildByObjName("s1"));  // a second holder outside the section
  K_CurArchive = d;
  EXPECT_TRUE(K_ReloadJoinedSection(dsec));
  EXPECT_EQ(dsec->DirChildByObjName("s1")->ObjInfo.str(), "v2");
  EXPECT_EQ(links->GetDEChild(0), dsec->DirChildByObjName("s1"));  // the reloaded object
  EXPECT_FALSE(K_ReloadJoinedSection(K_GetArchUserRoot(d)->DirChildByObjName("data")));

  // a section whose file is gone stays empty; the load goes on and says so
  fs::rename(F("sec.sdt"), F("sec.gone"));
  messages.clear();
  TN_UDBase* e = Reload(F("arch.sdb"));
  EXPECT_EQ(K_GetArchUserRoot(e)->DirChildByObjName("Sec")->DirLength(), 0);
  EXPECT_NE(K_GetArchUserRoot(e)->DirChildByObjName("data"), nullptr);
  EXPECT_TRUE(Logged("Sections not loaded:"));
  EXPECT_TRUE(Logged("sec.sdb> not found"));
  fs::rename(F("sec.gone"), F("sec.sdt"));

  // a section loaded on demand only stays empty unless the mode asks for it
  sec->ObjFlags |= K_fpObjSLSOnDemand;
  K_CurArchive = a;
  ASSERT_TRUE(K_SaveArchive(a, 0));
  EXPECT_EQ(K_GetArchUserRoot(Reload(F("arch.sdb")))->DirChildByObjName("Sec")->DirLength(), 0);
  EXPECT_EQ(K_GetArchUserRoot(Reload(F("arch.sdb"), K_smLoadOnDemand))->DirChildByObjName("Sec")->DirLength(), 2);
}

// An in-memory copy (the atlas run's pristine archive) carries the contents
// of sections stored apart, and neither writes nor reads section files.
TEST_F(ArchivesTest, InMemoryCopiesHoldSectionContents) {
  TN_UDBase* a = NewArchive(F("m.sdb"));
  TN_UDBase* sec = Populate(a);
  TN_SerialBuf buf;
  K_SaveTreeToSBuf(a, buf, true);
  EXPECT_FALSE(fs::exists(F("sec.sdb")));
  auto* copy = new TN_UDBase;
  copy->RefCounter = 1;
  ASSERT_TRUE(K_LoadTreeFromSBuf(copy, buf, true));
  TN_UDBase* csec = copy->DirChildByObjName("UserRoot")->DirChildByObjName("Sec");
  ASSERT_NE(csec, nullptr);
  EXPECT_EQ(csec->DirLength(), sec->DirLength());
  EXPECT_TRUE(TN_UDBase::CompareTree(K_GetArchUserRoot(a), copy->DirChildByObjName("UserRoot"), kCompareMask));
  TN_UDBase::ReleaseRef(copy);
  // text copies too
  TK_SerialTextBuf text;
  K_SaveTreeToText(a, text, true);
  EXPECT_FALSE(fs::exists(F("sec.sdb")));
  auto* tcopy = new TN_UDBase;
  tcopy->RefCounter = 1;
  TN_UDBase* troot = tcopy;
  ASSERT_TRUE(K_LoadTreeFromText(troot, text, true));
  TN_UDBase* tsec = tcopy->DirChildByObjName("UserRoot")->DirChildByObjName("Sec");
  ASSERT_NE(tsec, nullptr);
  EXPECT_EQ(tsec->DirLength(), sec->DirLength());
  EXPECT_TRUE(TN_UDBase::CompareTree(K_GetArchUserRoot(a), tcopy->DirChildByObjName("UserRoot"), kTextMask))
      << (K_CompareLogList ? K_CompareLogList->Text() : "");
  TN_UDBase::ReleaseRef(tcopy);
}

// A section kept in a file of its own, text or binary, under a text or a
// binary archive: the archive holds only the section's root, the section
// file is of its own kind, and the reload reads it back equal.
TEST_F(ArchivesTest, SectionFilesOfEitherKindUnderArchivesOfEitherKind) {
  const struct {
    const char* archive;
    const char* section;
    bool textSection;
  } rows[] = {{"ta.sdt", "tsec.sdt", true}, {"ba.sdb", "tsec.sdt", true}, {"ta.sdt", "bsec.sdb", false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.archive) + " " + row.section);
    fs::remove(F(row.section));
    TN_UDBase* a = NewArchive(F(row.archive));
    TN_UDBase* sec = Populate(a);
    sec->DirChildByObjName("s1")->ObjInfo = p3::HString("only-in-the-section");
    sec->ObjInfo = p3::HString(F(row.section));
    if (row.textSection) sec->ObjFlags |= K_fpObjSLSText;
    sec->ClassFlags |= K_ChangedSLSRBit;
    ASSERT_TRUE(K_SaveArchive(a, K_smKeepChangedApart));
    EXPECT_FALSE(sec->ObjFlags & K_fpObjSLSJoined);
    const std::string archBytes = ReadBytes(F(row.archive)), secBytes = ReadBytes(F(row.section));
    EXPECT_EQ(archBytes.find("only-in-the-section"), std::string::npos);
    EXPECT_EQ(archBytes.rfind("<sdml", 0) == 0, K_GetArchiveFileKind(row.archive) == 1);
    EXPECT_EQ(secBytes.rfind("<sdml", 0) == 0, row.textSection);
    EXPECT_EQ(secBytes.find("only-in-the-section") != std::string::npos, row.textSection);
    messages.clear();
    InfoLines info;
    TN_UDBase* b = Reload(F(row.archive));
    EXPECT_TRUE(info.Has("Load \"Sec\" <- " + F(row.section)));
    EXPECT_FALSE(info.Has("Sections not loaded:"));
    TN_UDBase* bsec = K_GetArchUserRoot(b)->DirChildByObjName("Sec");
    ASSERT_NE(bsec, nullptr);
    EXPECT_EQ(bsec->DirLength(), 2);
    EXPECT_TRUE(SameUserRoots(a, b, kTextMask)) << (K_CompareLogList ? K_CompareLogList->Text() : "");
  }
}

// With "ArchSDTCopy" the text copies are real text archives: a missing
// binary section file is replaced by its text copy through the text loader,
// and the archive's own copy reads back equal.
TEST_F(ArchivesTest, MissingBinarySectionLoadsItsTextCopy) {
  ini->WriteBool("Global", "ArchSDTCopy", true);
  TN_UDBase* a = NewArchive(F("c.sdb"));
  TN_UDBase* sec = Populate(a);
  sec->ClassFlags |= K_ChangedSLSRBit;
  ASSERT_TRUE(K_SaveArchive(a, K_smKeepChangedApart));
  ini->WriteBool("Global", "ArchSDTCopy", false);
  ASSERT_TRUE(fs::exists(F("sec.sdb")));
  ASSERT_EQ(ReadBytes(F("sec.sdt")).rfind("<sdml", 0), 0u);
  ASSERT_EQ(ReadBytes(F("c.sdt")).rfind("<sdml", 0), 0u);
  fs::remove(F("sec.sdb"));
  InfoLines info;
  TN_UDBase* b = Reload(F("c.sdb"));
  EXPECT_TRUE(info.Has("Load \"Sec\" <- " + F("sec.sdt")));
  EXPECT_FALSE(info.Has("Sections not loaded:"));
  EXPECT_EQ(K_GetArchUserRoot(b)->DirChildByObjName("Sec")->DirLength(), 2);
  EXPECT_TRUE(SameUserRoots(a, b, kTextMask)) << (K_CompareLogList ? K_CompareLogList->Text() : "");
  TN_UDBase* c = Reload(F("c.sdt"));
  EXPECT_TRUE(SameUserRoots(a, c, kTextMask)) << (K_CompareLogList ? K_CompareLogList->Text() : "");
}

// Section files that name each other, directly or round a ring, and a
// chain of section files nested deeper than the bound: the file that would
// load again (or too deep) is refused like a section file that cannot be
// read — the archive loads, that section stays empty, the message names the
// file — and no file on disk changes.
TEST_F(ArchivesTest, SectionFileCyclesAndDeepChainsAreRefused) {
  const auto textArchive = [&](const std::string& name, const std::string& sectionFile) {
    WriteBytes(F(name), sectionFile.empty() ? "<sdml>\n<Node Name=Leaf />\n</sdml>\n"
                                            : "<sdml>\n<Node Name=Sec Flags=$20 Info=\"" + F(sectionFile) +
                                                  "\" />\n</sdml>\n");
  };
  const auto snapshot = [&] {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir))
      if (e.is_regular_file()) files[e.path().string()] = ReadBytes(e.path().string());
    return files;
  };
  // The innermost section reached below root, and how many sections deep it is.
  const auto innermost = [](TN_UDBase* root, int& depth) {
    TN_UDBase* o = root;
    depth = 0;
    for (;;) {
      if (TN_UDBase* u = o->DirChildByObjName("UserRoot")) o = u;
      TN_UDBase* s = o->DirChildByObjName("Sec");
      if (!s) return o;
      o = s;
      ++depth;
    }
  };

  // the copy of a binary archive over its own section file
  TN_UDBase* a = NewArchive(F("copied.sdb"));
  TN_UDBase* sec = Populate(a);
  sec->ClassFlags |= K_ChangedSLSRBit;
  ASSERT_TRUE(K_SaveArchive(a, K_smKeepChangedApart));
  fs::copy_file(F("copied.sdb"), F("sec.sdb"), fs::copy_options::overwrite_existing);
  textArchive("self.sdt", "self.sdt");
  textArchive("ring1.sdt", "ring2.sdt");
  textArchive("ring2.sdt", "ring1.sdt");
  const int chainLength = K_MaxSectionFileNesting + 6;
  for (int i = 0; i < chainLength; ++i)
    textArchive("chain" + std::to_string(i) + ".sdt", i + 1 < chainLength ? "chain" + std::to_string(i + 1) + ".sdt" : "");

  const struct {
    const char* archive;
    const char* refusedFile;  // named in the message
    const char* reason;
    int sectionsLoaded;  // sections with contents above the refused one
  } rows[] = {{"self.sdt", "self.sdt", "section file cycle", 0},
              {"copied.sdb", "sec.sdb", "section file cycle", 1},
              {"ring1.sdt", "ring1.sdt", "section file cycle", 1},
              {"chain0.sdt", "chain64.sdt", "section files nested deeper than 64", K_MaxSectionFileNesting - 1}};
  const std::map<std::string, std::string> before = snapshot();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.archive);
    for (int pass = 0; pass < 2; ++pass) {  // the refusal leaves nothing behind for the next load
      messages.clear();
      TN_UDBase* b = Reload(F(row.archive));
      int depth = 0;
      TN_UDBase* refused = innermost(b, depth);
      EXPECT_EQ(depth, row.sectionsLoaded + 1);
      EXPECT_EQ(refused->ObjName.str(), "Sec");
      EXPECT_EQ(refused->DirLength(), 0);
      EXPECT_TRUE(Logged("Sections not loaded:"));
      EXPECT_TRUE(Logged("Error while loading " + F(row.refusedFile) + " : " + row.reason));
    }
  }
  EXPECT_TRUE(snapshot() == before) << "a refused load changes no file";
}

// The format versions of a binary archive are checked as a text archive's
// are: a file of a newer format is refused by the batch answer.
TEST_F(ArchivesTest, BinaryArchiveOfNewerFormatIsRefused) {
  ini->WriteString("Global", "ArchFmtCurVer", "0003");
  ini->WriteString("Global", "ArchFmtMinVer", "0003");
  auto* root = new TN_UDBase;
  root->RefCounter = 1;
  Node(root, "x");
  const struct {
    const char* info;
    bool refused;
  } rows[] = {{"ArchFmtCurVer=0003\r\nArchFmtMinVer=0003", false},
              {"ArchFmtCurVer=0009\r\nArchFmtMinVer=0009", true},
              {"ArchFmtCurVer=0001\r\nArchFmtMinVer=0001", true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.info);
    SaveTreeToBinFile(root, F("v.sdb"), row.info);
    auto* dst = new TN_UDBase;
    dst->RefCounter = 1;
    messages.clear();
    if (row.refused) {
      EXPECT_THROW(LoadTreeFromBinFile(dst, F("v.sdb")), TK_LoadUDFileError);
      EXPECT_TRUE(Logged("File " + F("v.sdb") + " has too "));
      EXPECT_EQ(dst->DirLength(), 0);
    } else {
      EXPECT_TRUE(LoadTreeFromBinFile(dst, F("v.sdb")));
      EXPECT_EQ(dst->DirLength(), 1);
    }
    TN_UDBase::ReleaseRef(dst);
  }
  TN_UDBase::ReleaseRef(root);
}

// Under text loading (operation flag 9) a binary section with an older
// ".sdt" copy asks which to use: the batch answer keeps the binary file.
TEST_F(ArchivesTest, OlderTextCopyOfASectionIsAskedAbout) {
  auto* a = new TN_UDBase;
  a->RefCounter = 1;
  Node(a, "fromSdt");
  SaveTreeToBinFile(a, F("s.sdt"), "");
  a->ClearChilds();
  Node(a, "fromSdb");
  SaveTreeToBinFile(a, F("s.sdb"), "");
  TN_UDBase::ReleaseRef(a);
  p3::FileSetAge(F("s.sdt"), p3::FileAge(F("s.sdb")) - 1);
  TN_UDBase* sec = Node(groot, "Sec");
  sec->ObjFlags |= K_fpObjSLSRoot;
  sec->ObjInfo = p3::HString(F("s.sdb"));
  K_UDChangeOperateFlag(1, 9);
  messages.clear();
  LoadJoinedSubTree(sec);
  EXPECT_TRUE(Logged("Use old " + F("s.sdt") + " section version? => No"));
  EXPECT_NE(sec->DirChildByObjName("fromSdb"), nullptr);
  sec->ClearChilds();
  p3::DefaultBatchMessageUi().PushAnswer(p3::mrYes);
  LoadJoinedSubTree(sec);
  EXPECT_NE(sec->DirChildByObjName("fromSdt"), nullptr);
  sec->ClearChilds();
  p3::DefaultBatchMessageUi().PushAnswer(p3::mrCancel);
  LoadJoinedSubTree(sec);
  EXPECT_EQ(sec->DirLength(), 0);
  p3::FileSetAge(F("s.sdt"), p3::FileAge(F("s.sdb")) + 1);  // not older: used without a question
  messages.clear();
  LoadJoinedSubTree(sec);
  EXPECT_FALSE(Logged("Use old"));
  EXPECT_NE(sec->DirChildByObjName("fromSdt"), nullptr);
  K_UDChangeOperateFlag(-1, 9);
}

// Mode bit 10 writes every section; an empty one is asked about and the
// safe answer (batch) leaves its file alone; Yes to All stops the questions.
TEST_F(ArchivesTest, EmptySectionsAreAskedAbout) {
  TN_UDBase* a = NewArchive(F("q.sdb"));
  TN_UDBase* user = Node(a, "UserRoot");
  for (const char* n : {"E1", "E2"}) {
    TN_UDBase* s = Node(user, n);
    s->ObjFlags |= K_fpObjSLSRoot;
    s->ObjInfo = p3::HString(F(std::string(n) + ".sdb"));
  }
  messages.clear();
  ASSERT_TRUE(K_SaveArchive(a, K_smAllSectionsToFiles));
  EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                          [](const std::string& m) { return m.find("Save empty section") != std::string::npos; }),
            2);
  EXPECT_FALSE(fs::exists(F("E1.sdb")));
  messages.clear();
  p3::DefaultBatchMessageUi().PushAnswer(p3::mrYesToAll);
  ASSERT_TRUE(K_SaveArchive(a, K_smAllSectionsToFiles));
  EXPECT_EQ(messages.size() - std::count_if(messages.begin(), messages.end(), [](const std::string& m) {
              return m.find("Save empty section") == std::string::npos;
            }),
            1u);
  EXPECT_TRUE(fs::exists(F("E1.sdb")));
  EXPECT_TRUE(fs::exists(F("E2.sdb")));
}

// With "ArchSDTCopy" a binary save also writes the ".sdt" text copy; a
// section marked as text goes to the text writer.
std::vector<std::string> g_textSaves;
void FakeTextSave(TN_UDBase* root, std::string_view file, uint32_t, std::string_view) {
  g_textSaves.push_back(root->ObjName.str() + " -> " + p3::ExtractFileName(file));
  std::ofstream(std::string(file)) << "text";
}

TEST_F(ArchivesTest, TextCopiesAndTextSectionsGoToTheTextWriter) {
  g_textSaves.clear();
  TK_UDArchiveHooks writer = K_UDArchiveHooks();
  writer.SaveTextFile = FakeTextSave;
  p3test::HooksScope scope(K_SetUDArchiveHooks, writer);
  TN_UDBase* a = NewArchive(F("t.sdb"));
  TN_UDBase* sec = Populate(a);
  sec->ObjFlags |= K_fpObjSLSText;
  sec->ObjInfo = p3::HString(F("sec.sdt"));
  sec->ClassFlags |= K_ChangedSLSRBit;
  ini->WriteBool("Global", "ArchSDTCopy", true);
  const bool saved = K_SaveArchive(a, K_smKeepChangedApart);
  writer.SaveTextFile = nullptr;
  K_SetUDArchiveHooks(writer);
  // without a text writer a text archive cannot be written: false, no file
  const bool savedWithout = K_SaveArchive(NewArchive(F("x.sdt")), 0);
  ASSERT_TRUE(saved);
  EXPECT_FALSE(savedWithout);
  EXPECT_FALSE(fs::exists(F("x.sdt")));
  EXPECT_EQ(g_textSaves, (std::vector<std::string>{"Sec -> sec.sdt", "t -> t.sdt"}));
  EXPECT_EQ(ReadBytes(F("t.sdt")), "text");
  EXPECT_FALSE(K_UDOperateFlag(8));
}

TEST_F(ArchivesTest, ReadOnlyArchiveIsNotWritten) {
  TN_UDBase* a = NewArchive(F("ro.sdb"));
  Populate(a);
  ASSERT_TRUE(K_SaveArchive(a, 0));
  K_SetArchiveChangedFlag(a);
  p3::SetReadOnly(F("ro.sdb"), true);
  messages.clear();
  EXPECT_FALSE(K_SaveArchive(a, 0));
  EXPECT_TRUE(Logged("has read only attribute."));
  EXPECT_TRUE(*K_GetArchiveData(a).Changed);
  p3::SetReadOnly(F("ro.sdb"), false);
}

// Two undo states, undo twice, redo once; a new state after an undo drops
// the files redo would have loaded.
TEST_F(ArchivesTest, UndoAndRedoRestoreStates) {
  TN_UDBase* a = NewArchive(F("u.sdb"));
  Populate(a);
  ASSERT_TRUE(K_SaveArchive(a, 0));
  *K_GetArchiveData(a).New = 0;
  K_GetArchUserRoot(a)->DirChildByObjName("data")->ObjInfo = p3::HString("state1");
  K_SetArchiveChangedFlag(a);
  K_AddUndoState();
  K_GetArchUserRoot(a)->DirChildByObjName("data")->ObjInfo = p3::HString("state2");
  K_AddUndoState();
  std::vector<std::string> undo = K_GetArchUndoFiles(a);
  ASSERT_EQ(undo.size(), 2u);
  for (const std::string& f : undo) EXPECT_TRUE(p3::FileExists(f)) << f;
  EXPECT_NE(undo[0].find(std::to_string(::getpid())), std::string::npos);
  K_GetArchUserRoot(a)->DirChildByObjName("data")->ObjInfo = p3::HString("state3");
  *K_GetArchiveData(a).UndoPending = 1;

  K_ArchUndo(a);  // state3 becomes an undo state first; back to state2
  EXPECT_EQ(UserData(a), "state2");
  K_ArchUndo(a);
  EXPECT_EQ(UserData(a), "state1");
  K_ArchRedo(a);
  EXPECT_EQ(UserData(a), "state2");
  undo = K_GetArchUndoFiles(a);
  ASSERT_EQ(undo.size(), 3u);
  K_GetArchUserRoot(a)->DirChildByObjName("data")->ObjInfo = p3::HString("other");
  K_AddUndoState();
  EXPECT_FALSE(p3::FileExists(undo[2]));  // redo's file went with the new state
  // an undo file that cannot be written leaves the list as it was
  undo = K_GetArchUndoFiles(a);
  K_UDSetFileFaultStep(1);
  K_AddUndoState();
  K_UDSetFileFaultStep(0);
  EXPECT_EQ(K_GetArchUndoFiles(a), undo);
  EXPECT_TRUE(*K_GetArchiveData(a).UndoPending);
  K_ClearArchiveChangedFlag(a);
  for (const std::string& f : K_GetArchUndoFiles(a)) EXPECT_FALSE(p3::FileExists(f));
  EXPECT_TRUE(K_GetArchUndoFiles(a).empty());
  EXPECT_EQ(K_ChangedArchivesCount, 0);
}

// Undo state writes that fail (a write fault, a missing undo folder), twice
// and once more for the undo itself: each leaves the list, undo last and
// undo position as they were and says so in the info watch; the undo goes
// one state back (the archive's own file, or the state written before the
// failures), and later states undo and redo inside the list.
TEST_F(ArchivesTest, FailedUndoWritesKeepUndoAndRedoInsideTheList) {
  const struct {
    const char* file;
    bool missingFolder;
    bool priorState;  // a state written before the failures
  } rows[] = {{"w.sdb", false, false}, {"m.sdb", true, false}, {"p.sdb", false, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    TN_UDBase* a = NewArchive(F(row.file));
    Populate(a);
    K_GetArchUserRoot(a)->DirChildByObjName("data")->ObjInfo = p3::HString("orig");
    ASSERT_TRUE(K_SaveArchive(a, 0));
    *K_GetArchiveData(a).New = 0;
    K_UndoFilesCounter = 0;
    const auto set = [&](const char* text) {
      K_GetArchUserRoot(a)->DirChildByObjName("data")->ObjInfo = p3::HString(text);
      K_SetArchiveChangedFlag(a);
    };
    if (row.priorState) {
      set("state1");
      K_AddUndoState();
      ASSERT_EQ(K_GetArchUndoFiles(a).size(), 1u);
    }
    const std::vector<std::string> before = K_GetArchUndoFiles(a);
    const int32_t last = *K_GetArchiveData(a).UndoLast, pos = *K_GetArchiveData(a).UndoPos;
    if (row.missingFolder) {  // gone, and not made again before the next first undo file
      fs::remove_all(dir / "undo");
      K_UndoFilesCounter = 1;
    }
    const auto fail = [&] {
      if (!row.missingFolder) K_UDSetFileFaultStep(1);
    };
    InfoLines info;
    for (const char* text : {"lost1", "lost2"}) {
      set(text);
      fail();
      K_AddUndoState();
      K_UDSetFileFaultStep(0);
      EXPECT_EQ(K_GetArchUndoFiles(a), before) << text;
      EXPECT_EQ(*K_GetArchiveData(a).UndoLast, last) << text;
      EXPECT_EQ(*K_GetArchiveData(a).UndoPos, pos) << text;
      EXPECT_TRUE(*K_GetArchiveData(a).UndoPending) << text;
    }
    fail();
    K_ArchUndo(a);  // the pending state cannot be written either
    K_UDSetFileFaultStep(0);
    EXPECT_EQ(std::count_if(info.lines.begin(), info.lines.end(),
                            [](const std::string& l) { return l.find("Undo state not saved") != std::string::npos; }),
              3);
    EXPECT_EQ(K_GetArchUndoFiles(a), before);
    EXPECT_EQ(UserData(a), row.priorState ? "state1" : "orig");
    EXPECT_EQ(*K_GetArchiveData(a).UndoPos, row.priorState ? 0 : -1);
    EXPECT_EQ(*K_GetArchiveData(a).UndoLast, -1);
    EXPECT_FALSE(*K_GetArchiveData(a).UndoPending);
    EXPECT_EQ(bool(*K_GetArchiveData(a).Changed), row.priorState);

    K_UndoFilesCounter = 0;  // the folder is made with the next state
    set("after");
    K_AddUndoState();
    const std::vector<std::string> undo = K_GetArchUndoFiles(a);
    ASSERT_EQ(undo.size(), 1u);
    EXPECT_TRUE(p3::FileExists(undo[0]));
    EXPECT_EQ(*K_GetArchiveData(a).UndoLast, 0);
    EXPECT_EQ(*K_GetArchiveData(a).UndoPos, 0);
    K_ArchUndo(a);
    EXPECT_EQ(UserData(a), "orig");
    EXPECT_FALSE(*K_GetArchiveData(a).Changed);
    K_ArchUndo(a);  // nothing further back
    EXPECT_EQ(UserData(a), "orig");
    K_ArchRedo(a);
    EXPECT_EQ(UserData(a), "after");
    K_ArchRedo(a);  // nothing further on
    EXPECT_EQ(UserData(a), "after");
    EXPECT_EQ(K_GetArchUndoFiles(a), undo);
    EXPECT_TRUE(p3::FileExists(undo[0]));
    K_ClearArchiveChangedFlag(a);
  }
  EXPECT_EQ(K_ChangedArchivesCount, 0);
}

// Undo last and undo position found outside the list are brought back into
// it before a new state, an undo or a redo uses them.
TEST_F(ArchivesTest, UndoIndexesOutsideTheListAreBroughtBack) {
  TN_UDBase* a = NewArchive(F("s.sdb"));
  Populate(a);
  K_GetArchUserRoot(a)->DirChildByObjName("data")->ObjInfo = p3::HString("orig");
  ASSERT_TRUE(K_SaveArchive(a, 0));
  *K_GetArchiveData(a).New = 0;
  *K_GetArchiveData(a).UndoLast = -2;
  *K_GetArchiveData(a).UndoPos = -2;
  K_GetArchUserRoot(a)->DirChildByObjName("data")->ObjInfo = p3::HString("after");
  K_SetArchiveChangedFlag(a);
  K_AddUndoState();
  const std::vector<std::string> undo = K_GetArchUndoFiles(a);
  ASSERT_EQ(undo.size(), 1u);
  EXPECT_EQ(*K_GetArchiveData(a).UndoLast, 0);
  EXPECT_EQ(*K_GetArchiveData(a).UndoPos, 0);
  *K_GetArchiveData(a).UndoPos = 7;
  K_ArchRedo(a);  // past the end: nothing to redo
  EXPECT_EQ(*K_GetArchiveData(a).UndoPos, 0);
  K_ArchUndo(a);
  EXPECT_EQ(UserData(a), "orig");
  *K_GetArchiveData(a).UndoPos = -5;
  K_ArchRedo(a);
  EXPECT_EQ(UserData(a), "after");
  EXPECT_EQ(*K_GetArchiveData(a).UndoPos, 0);
  EXPECT_EQ(K_GetArchUndoFiles(a), undo);
  K_ClearArchiveChangedFlag(a);
  EXPECT_EQ(K_ChangedArchivesCount, 0);
}

// A second process writing undo files beside a running one: each writes into
// its own folder and leaves the other's alone; the folder of a process that
// ended is removed by the next process's first undo file.
TEST_F(ArchivesTest, TwoProcessesKeepTheirUndoStatesApart) {
  TN_UDBase* a = NewArchive(F("p.sdb"));
  Populate(a);
  ASSERT_TRUE(K_SaveArchive(a, 0));
  *K_GetArchiveData(a).New = 0;
  K_AddUndoState();
  const std::string mine = K_GetArchUndoFiles(a).at(0);
  const std::string before = ReadBytes(mine);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(fds[0]);
    K_UndoFilesCounter = 0;  // a process of its own starts counting anew
    K_GetArchUserRoot(a)->DirChildByObjName("data")->ObjInfo = p3::HString("child");
    K_AddUndoState();
    const std::vector<std::string> f = K_GetArchUndoFiles(a);
    const std::string last = f.empty() ? std::string() : f.back();
    const bool ok = p3::FileExists(last) && last.find(std::to_string(::getpid())) != std::string::npos;
    const std::string msg = (ok ? "1" : "0") + last;
    (void)!::write(fds[1], msg.data(), msg.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  char buf[4096];
  const ssize_t n = ::read(fds[0], buf, sizeof buf);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_GT(n, 1);
  const std::string reply(buf, size_t(n));
  EXPECT_EQ(reply[0], '1') << reply;
  const std::string childFile = reply.substr(1);
  EXPECT_NE(childFile, mine);
  EXPECT_TRUE(p3::FileExists(childFile));
  EXPECT_EQ(ReadBytes(mine), before);  // ours untouched by the child's start

  K_UndoFilesCounter = 0;  // as a new process would: the ended child's folder goes
  K_AddUndoState();
  EXPECT_FALSE(p3::FileExists(childFile));
  EXPECT_FALSE(p3::DirectoryExists(p3::ExtractFileDir(childFile)));
}

// Failing the n-th write of a save in turn: every failure answers false and
// leaves the archive and its backup byte for byte, binary and text alike.
TEST_F(ArchivesTest, SaveFailingAtEveryWriteKeepsArchiveAndBackup) {
  const struct {
    const char* file;
    const char* backup;
  } rows[] = {{"f.sdb", "f.~db"}, {"f.sdt", "f.~dt"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    TN_UDBase* a = NewArchive(F(row.file));
    Populate(a);
    ASSERT_TRUE(K_SaveArchive(a, 0));
    Node(K_GetArchUserRoot(a), "second");
    ASSERT_TRUE(K_SaveArchive(a, 0));  // now with a backup
    const std::string file = ReadBytes(F(row.file)), backup = ReadBytes(F(row.backup));
    ASSERT_FALSE(backup.empty());
    ASSERT_NE(file, backup);
    Node(K_GetArchUserRoot(a), "third");
    int failures = 0;
    for (int step = 1; step < 200; ++step) {
      K_UDSetFileFaultStep(step);
      const bool saved = K_SaveArchive(a, 0);
      if (saved) break;
      ++failures;
      EXPECT_EQ(ReadBytes(F(row.file)), file) << step;
      EXPECT_EQ(ReadBytes(F(row.backup)), backup) << step;
    }
    K_UDSetFileFaultStep(0);
    EXPECT_GE(failures, 3);
    EXPECT_EQ(ReadBytes(F(row.backup)), file);
    TN_UDBase* b = Reload(F(row.file));
    EXPECT_NE(K_GetArchUserRoot(b)->DirChildByObjName("third"), nullptr);
  }
}

// The id of a process that has ended.
pid_t EndedProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

// Temporary files of killed saves (the content being written, complete, the
// old file's second name) are removed by the next save of the same file, the
// archive's and each section's; those of running processes, of other files
// and names that only look alike stay.
TEST_F(ArchivesTest, SavesRemoveTemporaryFilesOfEndedProcesses) {
  TN_UDBase* a = NewArchive(F("t.sdb"));
  Populate(a);
  const std::string dead = std::to_string(EndedProcess()), live = std::to_string(::getppid());
  const std::vector<std::string> stale = {"t.sdb.~tmp" + dead + "_0", ".t.sdb.~tmp" + dead + "_0.tmp-Ab12Cd",
                                          "t.sdb.~tmp" + dead + "_1~bak", "sec.sdb.~tmp" + dead + "_0"};
  const std::vector<std::string> kept = {"t.sdb.~tmp" + live + "_0", ".t.sdb.~tmp" + live + "_3.tmp-xY34zW",
                                         "other.sdb.~tmp" + dead + "_0", "t.sdb.~tmpx_0", "t.sdb.~tmp" + dead};
  for (const std::string& f : stale) WriteBytes(F(f), std::string(5000, 's'));
  for (const std::string& f : kept) WriteBytes(F(f), std::string(5000, 'k'));
  ASSERT_TRUE(K_SaveArchive(a, K_smAllSectionsToFiles));
  for (const std::string& f : stale) EXPECT_FALSE(fs::exists(F(f))) << f;
  for (const std::string& f : kept) EXPECT_TRUE(fs::exists(F(f))) << f;
  EXPECT_TRUE(SameUserRoots(a, Reload(F("t.sdb"))));
  // The names are read back to their writer's id.
  EXPECT_EQ(K_SaveTemporaryOwner("t.sdb", "t.sdb.~tmp" + dead + "_0"), std::stol(dead));
  EXPECT_EQ(K_SaveTemporaryOwner("T.SDB", ".t.sdb.~tmp12_7~bak.tmp-a1b2c3"), 12);
  EXPECT_EQ(K_SaveTemporaryOwner("t.sdb", "t.sdb.~tmp12_"), 0);
  EXPECT_EQ(K_SaveTemporaryOwner("t.sdb", "t.sdb.~tmp_1"), 0);
  EXPECT_EQ(K_SaveTemporaryOwner("t.sdb", "xt.sdb.~tmp12_1"), 0);
}

// A section file that is empty or cut short (a save that did not finish) is
// reported as damaged, never as missing, binary and text alike; the archive
// itself likewise.
TEST_F(ArchivesTest, EmptyOrCutFilesAreReportedDamaged) {
  for (const char* secFile : {"sec.sdb", "tsec.sdt"}) {
    SCOPED_TRACE(secFile);
    TN_UDBase* a = NewArchive(F("d.sdb"));
    TN_UDBase* sec = Populate(a);
    sec->ObjInfo = p3::HString(F(secFile));
    if (K_GetArchiveFileKind(secFile) == 1) sec->ObjFlags |= K_fpObjSLSText;
    ASSERT_TRUE(K_SaveArchive(a, K_smAllSectionsToFiles));
    const std::string whole = ReadBytes(F(secFile));
    ASSERT_GT(whole.size(), 100u);
    // The last row cuts the binary container's closing block, the text's
    // closing tag.
    const struct {
      std::string bytes;
      const char* why;
    } rows[] = {{"", "empty"}, {whole.substr(0, 5), "too short"}, {whole.substr(0, whole.size() / 2), "damaged"},
                {whole.substr(0, whole.size() - 4), "damaged"}};
    for (const auto& row : rows) {
      SCOPED_TRACE(row.bytes.size());
      WriteBytes(F(secFile), row.bytes);
      messages.clear();
      TN_UDBase* b = Reload(F("d.sdb"));
      EXPECT_EQ(K_GetArchUserRoot(b)->DirChildByObjName("Sec")->DirLength(), 0);
      EXPECT_TRUE(Logged(std::string(secFile) + "> is damaged")) << ::testing::PrintToString(messages);
      EXPECT_TRUE(Logged(row.why)) << ::testing::PrintToString(messages);
      EXPECT_FALSE(Logged("> not found"));
    }
  }
  const std::string arch = ReadBytes(F("d.sdb"));
  WriteBytes(F("d.sdb"), arch.substr(0, arch.size() / 2));
  InfoLines info;
  TN_UDBase* c = K_CreateArchiveNode(F("d.sdb"));
  EXPECT_FALSE(K_LoadArchive(c, F("d.sdb"), 0));
  EXPECT_TRUE(info.Has("d.sdb> is damaged"));
}

// ---------------------------------------------------------------- group operations

struct FakeTree : TK_VTreeIntf {
  int counter = 0, updates = 0, repaints = 0, restored = 0;
  void UpdateModeSet() override {
    if (counter++ == 0) ++updates;
  }
  int UpdateModeClear() override { return counter > 0 ? --counter : 0; }
  void Repaint() override { ++repaints; }
  void SaveState(std::string& root, p3::TStringList& marked, p3::TStringList& expanded) override {
    root = "@:\\R";
    marked.Add("m");
    expanded.Add("e");
  }
  void RestoreState(const std::string& root, const p3::TStringList& marked, const p3::TStringList& expanded) override {
    if (root == "@:\\R" && marked.Count() == 1 && expanded.Count() == 1) ++restored;
  }
};

TEST_F(ArchivesTest, TreeViewGroupOperations) {
  TK_VTIArray info;
  K_SaveTreeViewsInfo(info);
  EXPECT_TRUE(info.empty());
  K_RestoreTreeViewsInfo(info);  // nothing registered: nothing happens

  FakeTree t1, t2;
  EXPECT_EQ(K_RegisterTreeView(&t1), 0);
  EXPECT_EQ(K_RegisterTreeView(&t2), 1);
  K_TreeViewsUpdateModeSet();
  K_TreeViewsUpdateModeSet();
  EXPECT_EQ(t1.updates, 1);
  messages.clear();
  K_TreeViewsUpdateModeClear(true);
  EXPECT_TRUE(Logged("Wrong TreeView update counter 1"));
  K_TreeViewsUpdateModeClear(true);
  EXPECT_EQ(t1.counter, 0);
  K_TreeViewsRepaint();
  EXPECT_EQ(t2.repaints, 1);

  K_SaveTreeViewsInfo(info);
  ASSERT_EQ(info.size(), 2u);
  K_UnregisterTreeView(&t2);  // closed in between: skipped
  K_RestoreTreeViewsInfo(info);
  EXPECT_EQ(t1.restored, 1);
  EXPECT_EQ(t2.restored, 0);
  EXPECT_EQ(K_RegisterTreeView(&t2), 1);  // the empty slot is reused
  K_FreeTreeViewsInfo(info);
  EXPECT_TRUE(info.empty());
  K_UnregisterTreeView(&t1);
  K_UnregisterTreeView(&t2);
}

// Clearing the change marks (flag 4) repaints the tree views, which show
// them; clearing save marks only does not.
TEST_F(ArchivesTest, ClearingChangeMarksRepaintsTreeViews) {
  FakeTree t;
  K_RegisterTreeView(&t);
  TN_UDBase* a = NewArchive(F("r.sdb"));
  TN_UDBase* sec = Populate(a);
  sec->DirChildByObjName("s1")->ClassFlags |= K_ChangedSubTreeBit;
  ClearRefInfo(a, 2);
  EXPECT_EQ(t.repaints, 0);
  EXPECT_TRUE(sec->DirChildByObjName("s1")->ClassFlags & K_ChangedSubTreeBit);
  ClearRefInfo(a, 2 | 4);
  EXPECT_EQ(t.repaints, 1);
  EXPECT_FALSE(sec->DirChildByObjName("s1")->ClassFlags & K_ChangedSubTreeBit);
  K_UnregisterTreeView(&t);
}

}  // namespace
