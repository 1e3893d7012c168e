// The master and slave 8259 interrupt controllers.
#include "platform/serial/pic.h"

#include "platform/serial/cpu.h"

namespace {

struct Pic {
  uint8_t imr;          // mask register
  uint8_t irr;          // latched requests
  uint8_t isr;          // in service
  uint8_t lines;        // request line levels, for edge detection
  uint8_t vector_base;  // vector of IRQ 0 of this controller
  int init_step;        // 0 operating; 1-3 waiting for ICW2-ICW4
  bool want_icw4;
  bool read_isr;  // OCW3: the command port reads ISR instead of IRR
};

const Pic MASTER_AT_LOAD{0xF8, 0, 0, 0, 0x08, 0, false, false};
const Pic SLAVE_AT_LOAD{0xFF, 0, 0, 0, 0x70, 0, false, false};

Pic pics[2] = {MASTER_AT_LOAD, SLAVE_AT_LOAD};

constexpr uint8_t CASCADE_BIT = 0x04;

Pic &pic_at(uint16_t port) { return (port & 0x80) ? pics[1] : pics[0]; }

int lowest_bit(uint8_t bits) {
  for (int n = 0; n < 8; ++n) {
    if (bits & (1u << n)) return n;
  }
  return -1;
}

// The IRQ (0-7) this controller would present now, or -1.
int presented(const Pic &pic, uint8_t extra) {
  int n = lowest_bit(static_cast<uint8_t>((pic.irr | extra) & ~pic.imr));
  if (n < 0) return -1;
  if (pic.isr & ((1u << (n + 1)) - 1)) return -1;  // same or higher priority in service
  return n;
}

void end_of_interrupt(Pic &pic, uint8_t command) {
  if (command & 0x40) {
    pic.isr &= static_cast<uint8_t>(~(1u << (command & 7)));
    return;
  }
  int n = lowest_bit(pic.isr);
  if (n >= 0) pic.isr &= static_cast<uint8_t>(~(1u << n));
}

}  // namespace

void pic_reset() {
  pics[0] = MASTER_AT_LOAD;
  pics[1] = SLAVE_AT_LOAD;
}

uint8_t pic_read(uint16_t port) {
  const Pic &pic = pic_at(port);
  if (port & 1) return pic.imr;
  return pic.read_isr ? pic.isr : pic.irr;
}

void pic_write(uint16_t port, uint8_t value) {
  Pic &pic = pic_at(port);
  if (port & 1) {
    switch (pic.init_step) {
      case 1:
        pic.vector_base = value & 0xF8;
        pic.init_step = 2;
        break;
      case 2:
        pic.init_step = pic.want_icw4 ? 3 : 0;
        break;
      case 3:
        pic.init_step = 0;
        break;
      default:
        pic.imr = value;
        break;
    }
    return;
  }
  if (value & 0x10) {  // ICW1: start of initialisation
    pic.init_step = 1;
    pic.want_icw4 = value & 0x01;
    pic.imr = pic.irr = pic.isr = 0;
    pic.read_isr = false;
  } else if ((value & 0x18) == 0x08) {  // OCW3
    if (value & 0x02) pic.read_isr = value & 0x01;
  } else if (value & 0x20) {  // OCW2 end of interrupt, specific or not
    end_of_interrupt(pic, value);
  }
}

void pic_set_line(int irq, bool high) {
  if (irq < 0 || irq > 15) return;
  Pic &pic = pics[irq >> 3];
  auto bit = static_cast<uint8_t>(1u << (irq & 7));
  if (high && !(pic.lines & bit)) pic.irr |= bit;
  if (!high) pic.irr &= static_cast<uint8_t>(~bit);  // withdrawn before it was taken
  pic.lines = static_cast<uint8_t>(high ? pic.lines | bit : pic.lines & ~bit);
}

bool pic_line(int irq) {
  if (irq < 0 || irq > 15) return false;
  return (pics[irq >> 3].lines & (1u << (irq & 7))) != 0;
}

namespace {

// Each pass puts one more IRQ in service, so this ends.
[[gnu::noinline]] void deliver_latched() {
  Pic &master = pics[0];
  Pic &slave = pics[1];
  for (int pass = 0; pass < 16 && cpu_interrupts_enabled(); ++pass) {
    int from_slave = presented(slave, 0);
    int n = presented(master, from_slave >= 0 ? CASCADE_BIT : 0);
    if (n < 0) return;
    uint8_t vector = 0;
    if (n == 2 && from_slave >= 0) {
      auto bit = static_cast<uint8_t>(1u << from_slave);
      slave.irr &= static_cast<uint8_t>(~bit);
      slave.isr |= bit;
      master.isr |= CASCADE_BIT;
      vector = static_cast<uint8_t>(slave.vector_base + from_slave);
    } else {
      auto bit = static_cast<uint8_t>(1u << n);
      master.irr &= static_cast<uint8_t>(~bit);
      master.isr |= bit;
      vector = static_cast<uint8_t>(master.vector_base + n);
    }
    cpu_take_interrupt(vector);
  }
}

}  // namespace

// Called around every port access and whenever interrupts come on again.
// The common case is that nothing is latched at all, one test, small enough
// to be inlined into the callers; whether a latched request is unmasked and
// may be taken is worked out out of line.
void pic_deliver() {
  if ((pics[0].irr | pics[1].irr) != 0) deliver_latched();
}
