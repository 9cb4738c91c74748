/*
 * Holds the installed board in one atomic pointer, which readers load without a lock, and lets
 * installs through one at a time.
 */
#include "platform/devices/board.h"

#include <atomic>
#include <mutex>

namespace velqara {

namespace {

const Board kDefaultBoard = {};
std::atomic<const Board*> g_board{nullptr};
std::atomic<uint32_t> g_fatfs_generation{0};
std::mutex g_install_lock;  // an install compares the old board with the new

}  // namespace

const Board* InstallBoard(const Board* board) {
  std::lock_guard<std::mutex> hold(g_install_lock);
  const Board& after = board != nullptr ? *board : kDefaultBoard;
  // Pointers are compared, so installing a copy of the board with the same fatfs leaves the
  // generation as it was.
  if (CurrentBoard().fatfs != after.fatfs) g_fatfs_generation.fetch_add(1);
  return g_board.exchange(board, std::memory_order_acq_rel);
}

const Board& CurrentBoard() {
  const Board* board = g_board.load(std::memory_order_acquire);
  return board != nullptr ? *board : kDefaultBoard;
}

uint32_t FatfsBackendGeneration() { return g_fatfs_generation.load(); }

}  // namespace velqara
