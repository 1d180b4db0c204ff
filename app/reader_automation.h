#pragma once

class ReaderWindow;

// Runs the steps of the file named by TAVO_AUTOMATION, if set, on the UI thread.
void StartAutomation(ReaderWindow* window);
