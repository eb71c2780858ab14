#pragma once
// Blocks the calling thread for a while: the one real wait that the program's Sleep and the
// settings file's retries share.
void PauseThread(unsigned milliseconds);
