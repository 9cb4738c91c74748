#include "simulator/kept_fiscal_memory.h"

#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "gtest/gtest.h"
#include "replay/temp_dir.h"

namespace {

// Mounted as the firmware mounts its fiscal memory.
void Mount(velqara_sim::KeptFiscalMemory* memory) {
  MFFS_CONFIG config;
  memset(&config, 0, sizeof(config));
  ASSERT_EQ(0, memory->Mount(config));
}

// Creates a register file and writes its bytes, as the store does: the
// write's answer.
int32_t Store(velqara_sim::KeptFiscalMemory* memory, const char* name, const std::string& bytes) {
  const int32_t index = memory->Create(name);
  if (index < 0) return index;
  return memory->Write(static_cast<uint32_t>(index), 0, bytes.data(),
                       static_cast<uint32_t>(bytes.size()));
}

// A store the host cannot keep (its file cannot be replaced: here a
// directory stands in its place) is refused and leaves nothing, in memory
// or in the file, that a later store would carry along; once the host has
// room again the store is kept once.
TEST(KeptFiscalMemoryTest, ARefusedStoreIsNotStored) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.File("mf.img");
  velqara_sim::KeptFiscalMemory memory(path);
  ASSERT_TRUE(memory.Load());
  Mount(&memory);
  ASSERT_EQ(5, Store(&memory, "/flash/mfreducoesz/0000", "first"));

  ASSERT_EQ(0, rename(path.c_str(), dir.File("aside").c_str()));
  ASSERT_EQ(0, mkdir(path.c_str(), 0700));
  EXPECT_EQ(-1, Store(&memory, "/flash/mfreducoesz/0001", "refused"));
  std::string data;
  EXPECT_FALSE(memory.GetFile("/flash/mfreducoesz/0001", &data)) << "not in memory either";
  EXPECT_EQ(1u, memory.FileNames().size());

  // Room again: the next store is kept, the refused one never.
  ASSERT_EQ(0, rmdir(path.c_str()));
  ASSERT_EQ(0, rename(dir.File("aside").c_str(), path.c_str()));
  ASSERT_EQ(6, Store(&memory, "/flash/mfreducoesz/0001", "second"));
  velqara_sim::KeptFiscalMemory reread(path);
  ASSERT_TRUE(reread.Load());
  ASSERT_EQ(2u, reread.FileNames().size());
  ASSERT_TRUE(reread.GetFile("/flash/mfreducoesz/0001", &data));
  EXPECT_EQ("second", data);

  // A set-up held back and refused as a whole leaves the volume as kept.
  memory.HoldSaves();
  ASSERT_EQ(1, Store(&memory, "/flash/mfmoedas/0000", "R"));
  ASSERT_EQ(0, rename(path.c_str(), dir.File("aside").c_str()));
  ASSERT_EQ(0, mkdir(path.c_str(), 0700));
  EXPECT_FALSE(memory.ReleaseSaves());
  EXPECT_FALSE(memory.GetFile("/flash/mfmoedas/0000", &data));
  EXPECT_EQ(2u, memory.FileNames().size());
}

}  // namespace
