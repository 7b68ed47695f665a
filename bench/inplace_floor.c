/* The smallest in-place tag write a program can make: open the file, read
 * its first 4 KiB and write them back where they were, optionally flushing
 * them to the disk. The benchmark runs it as the floor that one run of a
 * tagger is measured against.
 *
 * With --atomic it makes the least an in-place write that survives a power
 * cut can cost: a 4 KiB journal beside the file (FILE.floor-journal, made
 * exclusively) written and flushed, then the 4 KiB written in place and
 * flushed, then the journal removed.
 *
 *   inplace_floor [--fsync | --atomic] FILE
 */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

/* Writes the block to a new file at path and flushes it; 0 on success. */
static int write_journal(const char* path, const char* block, size_t size) {
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    int ok = write(fd, block, size) == (ssize_t)size && fsync(fd) == 0;
    return close(fd) == 0 && ok ? 0 : -1;
}

int main(int argc, char** argv) {
    int sync = argc == 3 && strcmp(argv[1], "--fsync") == 0;
    int atomic = argc == 3 && strcmp(argv[1], "--atomic") == 0;
    if (argc != 2 + (sync || atomic)) {
        fprintf(stderr, "usage: %s [--fsync | --atomic] FILE\n", argv[0]);
        return 2;
    }
    const char* file = argv[argc - 1];
    int fd = open(file, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        perror(file);
        return 1;
    }
    char block[4096];
    ssize_t got = pread(fd, block, sizeof block, 0);
    if (got < 0) {
        perror(file);
        return 1;
    }
    char journal[4096 + 32];
    if (atomic) {
        if (snprintf(journal, sizeof journal, "%s.floor-journal", file) >= (int)sizeof journal ||
            write_journal(journal, block, sizeof block) != 0) {
            perror(journal);
            return 1;
        }
    }
    if (pwrite(fd, block, (size_t)got, 0) != got || ((sync || atomic) && fsync(fd) != 0)) {
        perror(file);
        return 1;
    }
    if (close(fd) != 0 || (atomic && unlink(journal) != 0)) {
        perror(file);
        return 1;
    }
    return 0;
}
