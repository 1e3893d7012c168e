// The PC speaker on the host: on a Linux virtual terminal console the tone
// comes from the console's own tone ioctl; on any other console terminal each
// tone is the terminal's bell; without a console nothing sounds.
#pragma once

// Starts a tone of `hertz` that lasts until speaker_off.
void speaker_on(unsigned hertz);
void speaker_off();

// A tone of `hertz` for `ms` milliseconds, then silence.
void speaker_tone(unsigned hertz, unsigned ms);
