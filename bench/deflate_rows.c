/* The floor of a whole run as a process: reads filtered rows on standard
 * input, compresses them with libdeflate level 6 in one call, as our encoder
 * does, and writes the zlib stream to standard output, with nothing else.
 * Statically linked, so that its start is the least that a process costs;
 * bench/run.sh times it beside our programs on every image, so that both
 * sides of a ratio pay a process's start and exit.
 *
 *   deflate_rows < ROWS > STREAM
 */
#include <libdeflate.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static void Fail(const char* what) {
  fprintf(stderr, "deflate_rows: %s\n", what);
  exit(2);
}

int main(void) {
  size_t size = 0;
  size_t room = 1 << 20;
  unsigned char* rows = malloc(room);
  for (;;) {
    if (rows == NULL) Fail("out of memory");
    const ssize_t got = read(STDIN_FILENO, rows + size, room - size);
    if (got < 0) Fail("cannot read standard input");
    if (got == 0) break;
    size += (size_t)got;
    if (size == room) rows = realloc(rows, room *= 2);
  }
  struct libdeflate_compressor* compressor = libdeflate_alloc_compressor(6);
  if (compressor == NULL) Fail("out of memory");
  const size_t bound = libdeflate_zlib_compress_bound(compressor, size);
  unsigned char* stream = malloc(bound);
  if (stream == NULL) Fail("out of memory");
  const size_t length = libdeflate_zlib_compress(compressor, rows, size, stream, bound);
  for (size_t written = 0; written < length;) {
    const ssize_t put = write(STDOUT_FILENO, stream + written, length - written);
    if (put < 0) Fail("cannot write standard output");
    written += (size_t)put;
  }
  return 0;
}
