// Where the large static buffers go: after all the other zero-filled data. A
// page of memory becomes the process's own once any byte of it is written, so
// the small records written at start should share a few pages rather than be
// spread between buffers of which only a part, or nothing, is ever written.
// On x86-64 the linker lays out the ABI's large-data section (.lbss) after
// .bss; GCC makes a section of that name zero-filled (clang 14 would store its
// zeros in the file). Elsewhere the buffers stay where the compiler puts them.
#pragma once

#if defined(__x86_64__) && defined(__ELF__) && defined(__GNUC__) && !defined(__clang__)
#define LARGE_BUFFER __attribute__((section(".lbss")))
#else
#define LARGE_BUFFER
#endif
