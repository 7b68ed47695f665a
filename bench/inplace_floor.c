/* The smallest in-place tag write a program can make: open the file, read
 * its first 4 KiB and write them back where they were, optionally flushing
 * them to the disk. The benchmark runs it as the floor that one run of a
 * tagger is measured against.
 *
 *   inplace_floor [--fsync] FILE
 */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
    int sync = argc == 3 && strcmp(argv[1], "--fsync") == 0;
    if (argc != 2 + sync) {
        fprintf(stderr, "usage: %s [--fsync] FILE\n", argv[0]);
        return 2;
    }
    int fd = open(argv[argc - 1], O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        perror(argv[argc - 1]);
        return 1;
    }
    char block[4096];
    ssize_t got = pread(fd, block, sizeof block, 0);
    if (got < 0 || pwrite(fd, block, (size_t)got, 0) != got || (sync && fsync(fd) != 0)) {
        perror(argv[argc - 1]);
        return 1;
    }
    return close(fd) == 0 ? 0 : 1;
}
