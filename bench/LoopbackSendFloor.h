#pragma once

#include <cstddef>
#include <cstdint>

// The processor time this thread takes to send `bytes` over a loopback TCP connection, in
// writes of `chunk` bytes, to a reader in another process that drops them: what any program on
// this machine pays to put the same request bodies on the wire (on loopback the kernel does
// much of the receiving side's work in the sender's time too). Negative when it cannot be
// measured.
double loopbackSendCpuSeconds(std::int64_t bytes, std::size_t chunk);
