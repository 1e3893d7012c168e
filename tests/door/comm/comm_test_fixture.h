// A clean machine and driver for each serial test, on the fake clock.
#pragma once

#include <gtest/gtest.h>

#include "door/comm/comm.h"
#include "door/startup/door_info.h"
#include "platform/serial/pc_serial.h"
#include "platform/time/bios_tick.h"

class CommTest : public ::testing::Test {
 protected:
  static constexpr uint64_t START_MS = 1000000;

  void SetUp() override {
    pc_serial_reset();
    door_info_reset();
    comm_reset();
    bios_fake_clock_start(START_MS);
  }

  void TearDown() override {
    bios_fake_clock_stop();
    comm_reset();
    door_info_reset();
    pc_serial_reset();
  }

  static uint64_t elapsed_ms() { return bios_clock_ms() - START_MS; }
};
