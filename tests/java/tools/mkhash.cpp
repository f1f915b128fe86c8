// Prints the hash of a password under a fresh setting of the given method prefix
// ("$6$", "$y$", ...), made by the system's own crypt, for test shadow files.
// usage: divizira_mkhash PREFIX PASSWORD
#include <crypt.h>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PREFIX PASSWORD\n", argv[0]);
        return 2;
    }
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    if (crypt_gensalt_rn(argv[1], 0, nullptr, 0, setting, sizeof setting) == nullptr) {
        std::perror("crypt_gensalt_rn");
        return 1;
    }
    crypt_data data{};
    const char *hash = crypt_rn(argv[2], setting, &data, sizeof data);
    if (hash == nullptr) {
        std::perror("crypt_rn");
        return 1;
    }
    std::puts(hash);
    return 0;
}
