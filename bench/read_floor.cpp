// The floor of the class-results benchmark: lists each folder given and, for
// every entry, opens it, reads it once into a buffer the size of the largest
// report and closes it; nothing else. What tarvik-results spends beyond this
// is its own work.
//
//   tarvik_results_floor FOLDER...
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv) {
    static char buffer[64 * 1024 + 1];
    long long bytes = 0;
    for (int i = 1; i < argc; ++i) {
        DIR* d = opendir(argv[i]);
        if (d == nullptr) {
            std::perror(argv[i]);
            return 2;
        }
        while (dirent* e = readdir(d)) {
            if (e->d_type != DT_REG)
                continue;
            int fd = openat(dirfd(d), e->d_name, O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                continue;
            ssize_t n = read(fd, buffer, sizeof buffer);
            bytes += n > 0 ? n : 0;
            close(fd);
        }
        closedir(d);
    }
    std::printf("%lld\n", bytes);
    return 0;
}
