/*
 * Keeps one atomic pointer to the host's environment; installing swaps it and returns the old one,
 * and reading falls back to all-null defaults.
 */
#include "foundation/env.h"

#include <atomic>

namespace velqara {

const KernelPacing kPrinterPacing = {50, 90, false};

namespace {

const Env kDefaultEnv = {};
std::atomic<const Env*> g_env{nullptr};

}  // namespace

const Env* InstallEnv(const Env* env) {
  return g_env.exchange(env, std::memory_order_acq_rel);
}

const Env& CurrentEnv() {
  const Env* env = g_env.load(std::memory_order_acquire);
  return env != nullptr ? *env : kDefaultEnv;
}

}  // namespace velqara
