// Alt+D in the chat: the sysop's command shell on the console while the
// caller waits.
#pragma once

void chat_dos_shell();
