// File transfers during the chat: not served yet, the keys do nothing.
#include "pagewave/chat_transfer.h"

void chat_transfer_protocol() {}

void chat_transfer_batch() {}
