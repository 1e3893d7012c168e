// File transfers during the chat (Alt+T through the protocol driver
// TTPROT.EXE, Alt+Z through the sysop's SEND.BAT and RECEIVE.BAT). The
// caller's line is handed to the child program as its standard input and
// output; the door neither reads nor writes it meanwhile.
#pragma once

// The hot keys: with a remote caller the dialogue, then the chat screen
// again; in every case the port closed and opened again afterwards.
void chat_transfer_protocol();
void chat_transfer_batch();

// The dialogues: the direction, the file name and (Alt+T) the protocol,
// the run of the outside program and its chat log record. The caller sees
// the prompts, but only the sysop's keyboard answers them; what the caller
// sends meanwhile is thrown away.
void transfer_with_protocol();
void transfer_with_batch();

// "Protocol: <X>modem <Y>modem <Z>modem <A>bort? ": 0 X, 1 Y, 2 Z, -1 abort.
int choose_protocol();
