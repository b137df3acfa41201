/*
 * Tests the simple file system the firmware serves from a host folder. The fixture fills a
 * temporary folder with EFI/Tools/Readme.TXT holding "hello firmware", adds it as volume "ESP" and
 * opens its root. Tests open files through root_ and check the results against the host folder
 * directly. Extra volumes over the same folder test the system partition mark, write protection
 * and a size limit.
 */
#include "ServicesFixture.h"

#include <cstring>
#include <fstream>

#include <Guid/FileInfo.h>
#include <Guid/PartitionType.h>

namespace vp::test {
namespace {

class Volumes : public ServicesTest {
protected:
  void SetUp() override {
    ServicesTest::SetUp();
    std::filesystem::create_directories(dir_.path / "EFI" / "Tools");
    std::ofstream(dir_.path / "EFI" / "Tools" / "Readme.TXT") << "hello firmware";
    volume_ = &firmware_->addVolume(VolumeConfig{"ESP", dir_.path, true, false});
    // An assertion in SetUp stops the test before any body runs with a null root_.
    ASSERT_EQ(volume_->protocol()->OpenVolume(volume_->protocol(), &root_), EFI_SUCCESS);
  }
  // Returns the file, or null on failure; status is written only when a pointer is given.
  EFI_FILE_PROTOCOL *open(const char16_t *name, UINT64 mode, UINT64 attributes = 0, EFI_STATUS *status = nullptr) {
    EFI_FILE_PROTOCOL *file = nullptr;
    EFI_STATUS result = root_->Open(root_, &file, const_cast<CHAR16 *>(name), mode, attributes);
    if (status != nullptr) {
      *status = result;
    }
    return file;
  }
  /// Creates a file on another volume of the same folder; the status of the open.
  EFI_STATUS createOn(Volume &volume, const char16_t *name, EFI_FILE_PROTOCOL **file) {
    EFI_FILE_PROTOCOL *root = nullptr;
    EFI_STATUS status = volume.protocol()->OpenVolume(volume.protocol(), &root);
    if (status == EFI_SUCCESS) {
      status = root->Open(root, file, const_cast<CHAR16 *>(name),
                          EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE, 0);
      // The root is closed once the open is done; the caller keeps the file and closes it.
      root->Close(root);
    }
    return status;
  }

  // gtest runs TearDown, which drops the platform and its volumes, before members are destroyed,
  // so the folder is removed only after that.
  TempDir dir_;
  Volume *volume_ = nullptr;
  EFI_FILE_PROTOCOL *root_ = nullptr;
};

TEST_F(Volumes, NamesAreCaseInsensitiveAndReadsStopAtTheEnd) {
  // The path's case differs from the names on disk, yet the open succeeds. The info below reports
  // the on-disk spelling.
  auto *file = open(u"\\efi\\TOOLS\\readme.txt", EFI_FILE_MODE_READ);
  ASSERT_NE(file, nullptr);
  char buffer[64] = {};
  UINTN size = 5;
  ASSERT_EQ(file->Read(file, &size, buffer), EFI_SUCCESS);
  EXPECT_EQ(std::string(buffer, size), "hello");
  size = sizeof buffer;
  // The second read asks for 64 bytes but gets only the 9 left. A third read at the end succeeds
  // with size 0.
  ASSERT_EQ(file->Read(file, &size, buffer), EFI_SUCCESS);
  EXPECT_EQ(std::string(buffer, size), " firmware");
  size = sizeof buffer;
  ASSERT_EQ(file->Read(file, &size, buffer), EFI_SUCCESS);
  EXPECT_EQ(size, 0u);
  // Writing a file opened for reading is refused.
  size = 1;
  EXPECT_EQ(file->Write(file, &size, buffer), EFI_ACCESS_DENIED);

  UINTN infoSize = 0;
  EFI_GUID infoGuid = EFI_FILE_INFO_ID;
  // A zero size probes the record's length before the buffer is allocated.
  ASSERT_EQ(file->GetInfo(file, &infoGuid, &infoSize, nullptr), EFI_BUFFER_TOO_SMALL);
  std::vector<uint8_t> info(infoSize);
  ASSERT_EQ(file->GetInfo(file, &infoGuid, &infoSize, info.data()), EFI_SUCCESS);
  auto *fileInfo = reinterpret_cast<EFI_FILE_INFO *>(info.data());
  // 14 is the length of "hello firmware".
  EXPECT_EQ(fileInfo->FileSize, 14u);
  EXPECT_EQ(std::u16string(fileInfo->FileName), u"Readme.TXT");
  EXPECT_EQ(fileInfo->Attribute & EFI_FILE_DIRECTORY, 0u);
  EXPECT_EQ(file->Close(file), EFI_SUCCESS);
}

TEST_F(Volumes, CreateWriteSeekAndDelete) {
  auto *file = open(u"\\EFI\\Tools\\out.log", EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE);
  ASSERT_NE(file, nullptr);
  const char text[] = "line one\n";
  UINTN size = sizeof text - 1;
  ASSERT_EQ(file->Write(file, &size, const_cast<char *>(text)), EFI_SUCCESS);
  // MAX_UINT64 moves the position to the end of the file, here 9, the length of "line one\n". The
  // next write therefore appends.
  ASSERT_EQ(file->SetPosition(file, MAX_UINT64), EFI_SUCCESS);
  UINT64 position = 0;
  ASSERT_EQ(file->GetPosition(file, &position), EFI_SUCCESS);
  EXPECT_EQ(position, 9u);
  size = 4;
  ASSERT_EQ(file->Write(file, &size, const_cast<char *>("two\n")), EFI_SUCCESS);
  ASSERT_EQ(file->Close(file), EFI_SUCCESS);
  // Reading the host file after Close shows the writes reached the folder.
  std::ifstream in(dir_.path / "EFI" / "Tools" / "out.log");
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "line one\ntwo\n");

  file = open(u"\\EFI\\Tools\\out.log", EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE);
  ASSERT_NE(file, nullptr);
  // Delete also closes the handle, so file is not used after it.
  EXPECT_EQ(file->Delete(file), EFI_SUCCESS);
  EXPECT_FALSE(std::filesystem::exists(dir_.path / "EFI" / "Tools" / "out.log"));
}

TEST_F(Volumes, PathsThatLeaveTheVolumeOrDoNotExistAreRefused) {
  struct Case {
    const char16_t *name;
    UINT64 mode;
  } cases[] = {
      {u"\\..\\outside.txt", EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE},
      {u"\\EFI\\..\\..\\x", EFI_FILE_MODE_READ},
      {u"\\missing.txt", EFI_FILE_MODE_READ},
      {u"\\NoDir\\new.txt", EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE},
      {u"\\a/b.txt", EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE},
  };
  // Escaping above the root with "..", a missing file, a missing parent folder and a forward slash
  // in a name all yield null and EFI_NOT_FOUND.
  for (const auto &c : cases) {
    EFI_STATUS status = EFI_SUCCESS;
    EXPECT_EQ(open(c.name, c.mode, 0, &status), nullptr);
    EXPECT_EQ(status, EFI_NOT_FOUND);
  }
  EFI_STATUS status = EFI_SUCCESS;
  open(u"\\x.txt", EFI_FILE_MODE_WRITE, 0, &status); // write without read is not a valid mode
  EXPECT_EQ(status, EFI_INVALID_PARAMETER);
  // Confirms the first case created nothing beside the volume's folder.
  EXPECT_FALSE(std::filesystem::exists(dir_.path.parent_path() / "outside.txt"));
}

TEST_F(Volumes, DirectoriesListTheirEntries) {
  auto *dir = open(u"\\EFI\\Tools", EFI_FILE_MODE_READ);
  ASSERT_NE(dir, nullptr);
  // The EFI_FILE_DIRECTORY attribute with CREATE makes Sub a directory, so it shows up in the
  // listing.
  ASSERT_NE(
      open(u"\\EFI\\Tools\\Sub", EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE, EFI_FILE_DIRECTORY),
      nullptr);
  std::vector<std::u16string> names;
  std::vector<uint8_t> buffer(512);
  // Each read of a directory returns one EFI_FILE_INFO record. A size of 0 ends the listing, and
  // no "." or ".." entries appear.
  while (true) {
    UINTN size = buffer.size();
    ASSERT_EQ(dir->Read(dir, &size, buffer.data()), EFI_SUCCESS);
    if (size == 0) {
      break;
    }
    names.emplace_back(reinterpret_cast<EFI_FILE_INFO *>(buffer.data())->FileName);
  }
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Readme.TXT", u"Sub"}));
  // A directory's position can be reset but not set to 5.
  EXPECT_EQ(dir->SetPosition(dir, 5), EFI_UNSUPPORTED);
}

TEST_F(Volumes, SystemPartitionIsMarkedOnItsHandle) {
  const EFI_GUID esp = EFI_PART_TYPE_EFI_SYSTEM_PART_GUID;
  void *interface = nullptr;
  EXPECT_EQ(bs_->HandleProtocol(volume_->handle, const_cast<EFI_GUID *>(&esp), &interface), EFI_SUCCESS);
  auto &other = firmware_->addVolume(VolumeConfig{"DATA", dir_.path, false, true});
  // EFI_UNSUPPORTED shows the second handle exists but lacks the system partition GUID.
  EXPECT_EQ(bs_->HandleProtocol(other.handle, const_cast<EFI_GUID *>(&esp), &interface), EFI_UNSUPPORTED);
  EFI_FILE_PROTOCOL *file = nullptr;
  // This volume refuses creating files.
  EXPECT_EQ(createOn(other, u"\\new.txt", &file), EFI_WRITE_PROTECTED);
}

// "hello firmware" (14 bytes) is already on the volume: 26 bytes are left of 40.
TEST_F(Volumes, FullVolumeTakesNothingOfAWriteThatDoesNotFit) {
  // The limit is 40 bytes, and the shared folder's existing 14 bytes count toward it.
  auto &small = firmware_->addVolume(VolumeConfig{"SMALL", dir_.path, true, false, "sata", 40});
  EFI_FILE_PROTOCOL *file = nullptr;
  ASSERT_EQ(createOn(small, u"\\new.bin", &file), EFI_SUCCESS);
  std::vector<char> bytes(27, 'x');
  UINTN size = bytes.size();
  // 27 bytes exceed the 26 free. The write fails whole: size comes back 0 and the host file stays
  // empty.
  EXPECT_EQ(file->Write(file, &size, bytes.data()), EFI_VOLUME_FULL);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(std::filesystem::file_size(dir_.path / "new.bin"), 0u);
  size = 26;
  // Exactly 26 fits.
  EXPECT_EQ(file->Write(file, &size, bytes.data()), EFI_SUCCESS);
  // Rewriting bytes the file already holds needs no room.
  ASSERT_EQ(file->SetPosition(file, 0), EFI_SUCCESS);
  EXPECT_EQ(file->Write(file, &size, bytes.data()), EFI_SUCCESS);
  // The extra 64 bytes leave room for the volume label after the fixed part.
  std::vector<uint8_t> info(SIZE_OF_EFI_FILE_SYSTEM_INFO + 64);
  UINTN infoSize = info.size();
  EFI_GUID type = EFI_FILE_SYSTEM_INFO_ID;
  ASSERT_EQ(file->GetInfo(file, &type, &infoSize, info.data()), EFI_SUCCESS);
  EFI_FILE_SYSTEM_INFO fields{};
  std::memcpy(&fields, info.data(), SIZE_OF_EFI_FILE_SYSTEM_INFO);
  // The record is packed: its fields are read by value.
  const UINT64 freeSpace = fields.FreeSpace, volumeSize = fields.VolumeSize;
  // 14 + 26 = 40, so no free space is left.
  EXPECT_EQ(freeSpace, 0u);
  EXPECT_EQ(volumeSize, 40u);
  file->Close(file);
}

} // namespace
} // namespace vp::test
