#pragma once
// Blocks the calling thread for a while, whatever signals come meanwhile: the settings file's
// retries wait so.
void PauseThread(unsigned milliseconds);
