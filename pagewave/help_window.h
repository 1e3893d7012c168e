// The chat's help window of hot keys (F1 and Home in the chat).
#pragma once

void help_window();
