// The sysop's colour setup window (Alt+C in the chat).
#pragma once

void colour_setup();
