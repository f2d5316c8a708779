#pragma once
// State behind midiUtils::output2Client: the current server end of the command
// channel and the one lock that keeps every reply frame whole.
#include <functional>
#include <mutex>

class SRVSOCKET;

// The server end the replies go to, null while no server listens. The server
// thread makes, replaces and deletes it only while holding replyLock(); every
// sender reads it under the same lock.
extern SRVSOCKET* pSrvSocket;

std::mutex& replyLock();

// When set, replies go to the sink instead of the socket (dispatch without a
// connection, as in the fuzz target); the sink runs under the reply lock and
// its result is the reply's result. An empty function restores the socket.
using ReplySink = std::function<int(const char* text)>;
void setReplySink(ReplySink sink);
