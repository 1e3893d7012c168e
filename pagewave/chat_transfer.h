// File transfers during the chat (Alt+T through the protocol program, Alt+Z
// through the sysop's batch files).
#pragma once

void chat_transfer_protocol();
void chat_transfer_batch();
