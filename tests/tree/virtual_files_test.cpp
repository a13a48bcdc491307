// Virtual files: the three kinds of names read and written, copying with
// packing and unpacking, ages, searches, deletion, HTML linked files and
// the serial buffers reading archives through memory files.
#include <gtest/gtest.h>

#include "base/byte_blocks.h"
#include "tree/memory_blocks.h"
#include "tree/text_fragments.h"
#include "archive_files_fixture.h"

namespace {

struct VFilesTest : ArchFilesTest {
  std::string Text(std::string_view name) {
    std::string t;
    EXPECT_TRUE(K_VFLoadText(t, name, nullptr, {})) << name;
    return t;
  }
  void Write(std::string_view name, std::string_view text, const TK_DFCreateParams& p = K_DFCreatePlain) {
    TK_VFile vf;
    K_VFAssign(vf, name, &p);
    K_VFWriteText(text, vf);
  }
};

TEST_F(VFilesTest, NamesSplitIntoKinds) {
  TK_VFile vf;
  EXPECT_EQ(K_VFAssign(vf, "C:\\A\\x.bin"), 0);
  EXPECT_EQ(vf.DiskName, "C:\\A\\x.bin");
  EXPECT_EQ(K_VFAssign(vf, "C:\\A\\p.sdt|Doc\\x.htm"), 1);
  EXPECT_EQ(vf.DiskName, "C:\\A\\p.sdt");
  EXPECT_EQ(vf.ObjPath, "Doc\\x.htm");
  EXPECT_EQ(K_VFAssign(vf, "|CA:\\Doc\\x.htm"), 2);
  EXPECT_EQ(vf.ObjPath, "CA:\\Doc\\x.htm");
  EXPECT_TRUE(K_IsUDCursorPath("CA:\\Doc"));
  EXPECT_TRUE(K_IsUDCursorPath("C:\\A"));
  EXPECT_FALSE(K_IsUDCursorPath("Doc\\x.htm"));
  EXPECT_FALSE(K_IsUDCursorPath("A\\B:\\c"));
}

// Every kind writes and reads back; a disk file keeps its container form,
// a memory file its bytes; missing folders of a memory file are created.
TEST_F(VFilesTest, DiskTreeAndFileObjectFilesReadAndWrite) {
  const std::string disk = F("d.bin");
  Write(disk, "disk text", K_DFCreateProtected);
  TK_DFCreateParams found;
  std::string t;
  ASSERT_TRUE(K_VFLoadText(t, disk, &found, {}));
  EXPECT_EQ(t, "disk text");
  EXPECT_EQ(found.DFEncryptionType, K_dfeNone);  // a container, not bare data

  K_CurArchive = Node(groot, "Cur");
  K_SetCACursor(K_CurArchive);
  EXPECT_FALSE(K_VFileExists("|CA:\\New\\x.txt"));
  Write("|CA:\\New\\x.txt", "in tree");
  TN_UDBase* folder = K_CurArchive->DirChildByObjName("New");
  ASSERT_NE(folder, nullptr);
  TN_UDBase* body = folder->DirChildByObjName("x.txt");
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->CI(), 2);
  EXPECT_TRUE(body->ClassFlags & K_ChangedSubTreeBit);
  EXPECT_EQ(Text("|CA:\\New\\x.txt"), "in tree");
  Write("|CA:\\New\\x.txt", "again");  // the same body is rewritten
  EXPECT_EQ(folder->DirLength(), 1);
  EXPECT_EQ(Text("|CA:\\New\\x.txt"), "again");

  // kind 1: below the object of a separately stored file
  const std::string fileObj = F("p.sdb") + "|Doc\\y.htm";
  Write(fileObj, "<p>");
  TN_UDBase* fo = K_FindFileObj(F("p.sdb"));
  ASSERT_NE(fo, nullptr);
  EXPECT_TRUE(fo->ObjFlags & K_fpObjSLSRoot);
  EXPECT_EQ(Text(fileObj), "<p>");
  EXPECT_EQ(K_GetFileObj(F("p.sdb")), fo);  // found again, not created twice
  EXPECT_EQ(files->DirLength(), 1);
  // closing saves the changed file object; the next use loads it from disk
  EXPECT_TRUE(fo->ClassFlags & K_ChangedSLSRBit);
  K_CloseFileObj(fo);
  EXPECT_EQ(files->DirLength(), 0);
  ASSERT_TRUE(fs::exists(F("p.sdb")));
  EXPECT_EQ(Text(fileObj), "<p>");
  EXPECT_EQ(files->DirLength(), 1);
  EXPECT_EQ(K_FindFileObj(F("p.sdb"))->ObjInfo.str(), F("p.sdb"));

  EXPECT_TRUE(K_VFDeleteFile(fileObj));
  EXPECT_FALSE(K_VFileExists(fileObj));
  EXPECT_TRUE(K_VFDeleteFile(disk));
  EXPECT_FALSE(fs::exists(disk));
  K_CurArchive = nullptr;
}

// Packing at the highest level asked, unpacking back to the same bytes, a
// block copied as it is, ages and the copy-always flag.
TEST_F(VFilesTest, CopyPacksUnpacksAndHonoursAges) {
  std::string data;
  for (int i = 0; i < 20000; ++i) data += "line " + std::to_string(i % 50) + "\n";
  WriteBytes(F("src.txt"), data);
  const TDateTime age = p3::FileAge(F("src.txt"));

  EXPECT_EQ(K_VFCopyFile(F("src.txt"), "|@:\\Mem\\packed", K_DFCreatePlain, K_vfcfPack1 | K_vfcfPack3), K_vfcCopied);
  auto* packed = static_cast<TN_UDMem*>(K_UDCursorGetObj("@:\\Mem\\packed"));
  ASSERT_NE(packed, nullptr);
  EXPECT_EQ(N_GetDecompressedSize(packed->SelfMem.data(), packed->SelfMem.Length()), int32_t(data.size()));
  EXPECT_LT(packed->SelfMem.Length(), int32_t(data.size()) / 4);
  EXPECT_DOUBLE_EQ(packed->ObjDateTime, age);  // the source's date

  // packing an existing block copies it unchanged
  EXPECT_EQ(K_VFCopyFile("|@:\\Mem\\packed", "|@:\\Mem\\again", K_DFCreatePlain, K_vfcfPack2), K_vfcCopied);
  auto* again = static_cast<TN_UDMem*>(K_UDCursorGetObj("@:\\Mem\\again"));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->SelfMem.Length(), packed->SelfMem.Length());

  EXPECT_EQ(K_VFCopyFile("|@:\\Mem\\packed", F("out\\plain.txt"), K_DFCreatePlain, K_vfcfUnpack), K_vfcCopied);
  EXPECT_EQ(ReadBytes(F("out/plain.txt")), data);
  // the destination has the source's date now: not copied again
  EXPECT_EQ(K_VFCopyFile("|@:\\Mem\\packed", F("out\\plain.txt"), K_DFCreatePlain, K_vfcfUnpack), K_vfcNotOlder);
  WriteBytes(F("out/plain.txt"), "changed");
  p3::FileSetAge(F("out/plain.txt"), age + 1);
  EXPECT_EQ(K_VFCompareFileAge("|@:\\Mem\\packed", F("out/plain.txt")), 1);
  EXPECT_EQ(K_VFCopyFile("|@:\\Mem\\packed", F("out\\plain.txt"), K_DFCreatePlain, K_vfcfUnpack), K_vfcNotOlder);
  EXPECT_EQ(ReadBytes(F("out/plain.txt")), "changed");
  EXPECT_EQ(K_VFCopyFile("|@:\\Mem\\packed", F("out\\plain.txt"), K_DFCreatePlain, K_vfcfUnpack | K_vfcfAlways),
            K_vfcCopied);
  EXPECT_EQ(ReadBytes(F("out/plain.txt")), data);
  EXPECT_EQ(K_VFCopyFile(F("none.txt"), F("x.txt"), K_DFCreatePlain, 0), K_vfcNoSource);

  // disk to disk: bare bytes go across with their date; a container's body
  // is what a plain destination receives
  EXPECT_EQ(K_VFCopyFile(F("src.txt"), F("same.txt"), K_DFCreatePlain, 0), K_vfcCopied);
  EXPECT_EQ(ReadBytes(F("same.txt")), data);
  EXPECT_DOUBLE_EQ(p3::FileAge(F("same.txt")), age);
  Write(F("prot.bin"), "body", K_DFCreateProtected);
  EXPECT_EQ(K_VFCopyFile(F("prot.bin"), F("prot.out"), K_DFCreatePlain, 0), K_vfcCopied);
  EXPECT_EQ(ReadBytes(F("prot.out")), "body");

  // incompressible data packs too (the buffer is sized by the bound)
  std::string noise(1 << 16, '\0');
  uint32_t x = 12345;
  for (char& c : noise) c = char((x = x * 1103515245u + 12345u) >> 24);
  WriteBytes(F("noise.bin"), noise);
  EXPECT_EQ(K_VFCopyFile(F("noise.bin"), F("noise.z"), K_DFCreatePlain, K_vfcfPack3), K_vfcCopied);
  EXPECT_EQ(K_VFCopyFile(F("noise.z"), F("noise.out"), K_DFCreatePlain, K_vfcfUnpack), K_vfcCopied);
  EXPECT_EQ(ReadBytes(F("noise.out")), noise);
  // packed onto disk piece by piece: the same bytes as the block in memory
  for (int32_t level = 1; level <= 3; ++level) {
    ASSERT_EQ(K_VFCopyFile(F("src.txt"), F("lv.z"), K_DFCreatePlain, K_vfcfAlways | (K_vfcfPack1 << (level - 1))),
              K_vfcCopied);
    std::string block(size_t(N_CompressBound(int32_t(data.size()))), '\0');
    block.resize(size_t(N_CompressMem(data.data(), int32_t(data.size()), block.data(), int32_t(block.size()), level)));
    EXPECT_EQ(ReadBytes(F("lv.z")), block) << level;
  }
}

TEST_F(VFilesTest, SearchesDiskAndMemoryFolders) {
  WriteBytes(F("a.css"), "x");
  WriteBytes(F("b.htm"), "yy");
  fs::create_directories(dir / "sub");
  TK_VFileSearchRec r;
  std::vector<std::string> found;
  for (bool ok = K_VFFindFirst(r, F("") + "\\", 1, "*.htm"); ok; ok = K_VFFindNext(r)) found.push_back(r.Name);
  EXPECT_EQ(found, std::vector<std::string>{"b.htm"});
  found.clear();
  for (bool ok = K_VFFindFirst(r, F("") + "\\", 3, "*.htm"); ok; ok = K_VFFindNext(r))
    found.push_back(r.Name + (r.Kind == 1 ? "/" : ""));
  EXPECT_EQ(found, (std::vector<std::string>{"./", "../", "b.htm", "sub/"}));

  Write("|@:\\M\\one.htm", "1");
  Write("|@:\\M\\two.txt", "22");
  Write("|@:\\M\\Sub\\three.htm", "333");
  found.clear();
  for (bool ok = K_VFFindFirst(r, "|@:\\M\\", 3, "*.*"); ok; ok = K_VFFindNext(r))
    found.push_back(r.Name + ":" + std::to_string(r.Kind) + ":" + std::to_string(r.Size));
  EXPECT_EQ(found, (std::vector<std::string>{"one.htm:0:1", "two.txt:0:2", "Sub:1:0"}));
  EXPECT_FALSE(K_VFFindFirst(r, "|@:\\M\\", 1, "*.gif"));

  K_VFCopyDirFiles("|@:\\M\\", F("copy\\"), K_DFCreatePlain, K_vfcfRecurse);
  EXPECT_EQ(ReadBytes(F("copy/Sub/three.htm")), "333");
  EXPECT_EQ(ReadBytes(F("copy/two.txt")), "22");
  K_VFDeleteDirFiles("|@:\\M\\", "*.htm", 1);
  EXPECT_FALSE(K_VFileExists("|@:\\M\\one.htm"));
  EXPECT_FALSE(K_VFileExists("|@:\\M\\Sub\\three.htm"));
  EXPECT_TRUE(K_VFileExists("|@:\\M\\two.txt"));
  EXPECT_TRUE(K_VFDeleteDir("|@:\\M"));
  EXPECT_FALSE(K_VFileExists("|@:\\M"));
  EXPECT_TRUE(K_VFDeleteDir(F("copy")));
  EXPECT_FALSE(fs::exists(dir / "copy"));
}

// A folder packed into one fragments file and unpacked into a memory folder
// and back to disk gives the same files.
TEST_F(VFilesTest, FolderThroughTextFragmentsFile) {
  fs::create_directories(dir / "src" / "sub");
  WriteBytes(F("src/a.txt"), "alpha\r\nbeta\r\n");
  WriteBytes(F("src/sub/b.htm"), "<b>\r\n");
  K_VFDirToFragmsFile(F("fr.txt"), F("src"), "*.*", 1);
  TN_MemTextFragms frags;
  frags.LoadFromText(ReadBytes(F("fr.txt")));
  ASSERT_EQ(frags.Count(), 2);
  EXPECT_EQ(frags.Name(0), "a.txt");
  EXPECT_EQ(frags.Name(1), "sub\\b.htm");
  K_VFFragmsFileToDir("|@:\\Fr\\", F("fr.txt"));
  EXPECT_EQ(Text("|@:\\Fr\\sub\\b.htm"), "<b>\r\n");
  K_VFDirToFragmsFile("|@:\\Frag", "|@:\\Fr\\", "*.*", 1);
  K_VFFragmsFileToDir(F("back"), "|@:\\Frag");
  EXPECT_EQ(ReadBytes(F("back/a.txt")), "alpha\r\nbeta\r\n");
  EXPECT_EQ(ReadBytes(F("back/sub/b.htm")), "<b>\r\n");
}

// Two pages that link each other: each copied once, their images too.
TEST_F(VFilesTest, HtmlLinkedFilesFollowPagesOnce) {
  fs::create_directories(dir / "site" / "img");
  WriteBytes(F("site/a.htm"), "<a href=\"b.htm\">b</a><img src='img/p.gif'>\r\n<a href=\"http://x.org/\">");
  WriteBytes(F("site/b.htm"), "<a href=\"a.htm\">back</a> <img src=img/q.gif>\r\n");
  WriteBytes(F("site/img/p.gif"), "P");
  WriteBytes(F("site/img/q.gif"), "Q");
  K_VFCopyHTMLLinkedFiles(F("site\\a.htm"), F("out\\"), 0);
  EXPECT_EQ(ReadBytes(F("out/b.htm")), ReadBytes(F("site/b.htm")));
  EXPECT_EQ(ReadBytes(F("out/img/p.gif")), "P");
  EXPECT_EQ(ReadBytes(F("out/img/q.gif")), "Q");
  EXPECT_EQ(ReadBytes(F("out/a.htm")), ReadBytes(F("site/a.htm")));  // linked back from b.htm
}

// Links that leave the linking page's folder are refused and named; the
// others are copied; nothing is written beside the destination folder.
TEST_F(VFilesTest, HtmlLinksOutsideThePageFolderAreRefused) {
  fs::create_directories(dir / "site" / "pages");
  fs::create_directories(dir / "out" / "texts");
  WriteBytes(F("secret.txt"), "S");
  WriteBytes(F("site/up.htm"), "U");
  WriteBytes(F("site/pages/ok.gif"), "G");
  const std::string abs = F("secret.txt");
  WriteBytes(F("site/pages/a.htm"),
             "<img src=\"../../secret.txt\"><a href='../up.htm'>x</a><img src=ok.gif>\r\n"
             "<a href=\"sub/../../up.htm\">y</a><a href=\"" + abs + "\">z</a><a href=\"C:\\w.txt\">w</a>\r\n"
             "<a href=\"mailto:a@b.c\">m</a><a href=\"https://x.org/\">h</a><a href=\"#top\">t</a>\r\n");
  std::vector<std::string> refused;
  K_VFCopyHTMLLinkedFiles(F("site\\pages\\a.htm"), F("out\\texts\\"), 0, &refused);
  EXPECT_EQ(ReadBytes(F("out/texts/ok.gif")), "G");
  std::vector<std::string> want = {"../../secret.txt", "../up.htm", "sub/../../up.htm", abs, "C:\\w.txt"};
  EXPECT_EQ(refused, want);
  // the only file written is the one inside
  std::vector<std::string> written;
  for (const auto& e : fs::recursive_directory_iterator(dir / "out"))
    if (e.is_regular_file()) written.push_back(fs::relative(e.path(), dir / "out").generic_string());
  EXPECT_EQ(written, std::vector<std::string>{"texts/ok.gif"});
  EXPECT_FALSE(fs::exists(dir / "up.htm"));
  EXPECT_FALSE(fs::exists(dir / "out" / "up.htm"));
  EXPECT_FALSE(fs::exists(dir / "out" / "secret.txt"));
}

// An archive copied into a memory file loads from there through the serial
// buffers' seam, as from disk; a memory block body loads a data file.
TEST_F(VFilesTest, SerialBuffersReadArchivesFromMemoryFiles) {
  TN_UDBase* src = SampleTree(false);
  SaveTreeToBinFile(src, F("a.sdb"), "info");
  ASSERT_EQ(K_VFCopyFile(F("a.sdb"), "|@:\\Store\\a.sdb", K_DFCreatePlain, 0), K_vfcCopied);
  auto* dst = new TN_UDBase;
  dst->RefCounter = 1;
  dst->ObjName = "Arch";
  EXPECT_EQ(LoadTreeFromAnyFile(dst, "|@:\\Store\\a.sdb"), 0);
  EXPECT_TRUE(TN_UDBase::CompareTree(src, dst, kCompareMask));
  auto* mem = new TN_UDMem;
  mem->RefCounter = 1;
  EXPECT_TRUE(K_UDMemLoadDataFile(mem, "|@:\\Store\\a.sdb", 0, {}));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(mem->SelfMem.data()), 9), "Data_Tree");
  EXPECT_FALSE(K_UDMemLoadDataFile(mem, "|@:\\Store\\none", 0, {}));
  TN_UDBase::ReleaseRef(mem);
  FreeRoot(dst);
  FreeRoot(src);
}

}  // namespace
