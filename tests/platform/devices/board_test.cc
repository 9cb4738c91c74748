/*
 * The tests install boards, which are tables of device hooks, and watch what the device calls then
 * answer. InstallBoard returns the board it replaces, which lets a test put the earlier one back.
 * The boards here are local variables installed by address, so they must be uninstalled before the
 * test returns.
 */
#include "platform/devices/board.h"

#include "platform/devices/fatfs_backend.h"
#include "platform/devices/hardware.h"
#include "platform/host/directory_volume.h"
#include "platform/host/host_board.h"

#include "gtest/gtest.h"

namespace {

int AFailure() { return 1; }
const HARDWARE_FAIL_OPS kFailing = {AFailure, AFailure};
uint32_t Keys() { return HARDWARE_OK_KEYBOARD; }

TEST(BoardTest, InstallAnswersTheBoardItReplacesAndNullPutsTheDefaultsBack) {
  velqara::Board failing = {};
  failing.hardware_fail = &kFailing;
  velqara::Board keys = {};
  keys.hardware_ok = Keys;
  const velqara::Board* before = velqara::InstallBoard(&failing);
  EXPECT_EQ(1, hardware_there_is_fail());
  EXPECT_EQ(0u, hardware_fail_get_ok());  // a null field is the default
  EXPECT_EQ(&failing, velqara::InstallBoard(&keys));
  // A new board replaces the old one whole and is not merged with it: the failing hooks are gone
  // although this board leaves that field null.
  EXPECT_EQ(0, hardware_there_is_fail());
  EXPECT_EQ(HARDWARE_OK_KEYBOARD, hardware_fail_get_ok());
  EXPECT_EQ(&keys, velqara::InstallBoard(nullptr));
  EXPECT_EQ(0u, hardware_fail_get_ok());
  velqara::InstallBoard(before);
}

// Files opened under one file system are gone once another is installed,
// and only then: installing other devices keeps them.
TEST(BoardTest, TheFileSystemGenerationChangesWithTheFileSystemOnly) {
  // Starting from a copy of the current board keeps its file system, so the next change differs in
  // the hardware hooks alone.
  velqara::Board first = velqara::CurrentBoard();
  const velqara::Board* before = velqara::InstallBoard(&first);
  const uint32_t start = velqara::FatfsBackendGeneration();
  velqara::Board other_device = first;
  other_device.hardware_fail = &kFailing;
  velqara::InstallBoard(&other_device);
  EXPECT_EQ(start, velqara::FatfsBackendGeneration());
  velqara::DirectoryVolume volume("/nonexistent/board_test");  // never used
  velqara::Board other_volume = first;
  other_volume.fatfs = &volume;
  velqara::InstallBoard(&other_volume);
  EXPECT_NE(start, velqara::FatfsBackendGeneration());
  const uint32_t swapped = velqara::FatfsBackendGeneration();
  velqara::InstallBoard(before);
  // Going back to the earlier file system is a change too, so files opened on the volume in
  // between do not stay valid.
  EXPECT_NE(swapped, velqara::FatfsBackendGeneration());
}

}  // namespace
