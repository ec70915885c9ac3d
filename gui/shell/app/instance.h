// One instance per user: the first listens on a socket in the runtime
// folder and answers its title; asked, it restores itself and activates
// its last active popup.
#pragma once
#include <string>

// Starts the listener (the socket mode 0600; only peers of the same user
// are answered). False when it cannot listen.
bool instanceListen();
void instanceStop();
// Asks the running instance: "title" answers its title, "activate" also
// brings it to the front. False when none answers.
bool instanceAsk(const char* request, std::string& title);
// How often this process was asked to come to the front.
int instanceActivations();
std::string instanceSocketPath();
