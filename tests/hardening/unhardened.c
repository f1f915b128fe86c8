/* Built without the hardening flags, for the negative case of check_hardening.sh: a local
   buffer and a printf-family call, so that each missing flag shows in the binary. */
#include <stdio.h>
#include <string.h>

int main(int argc, char **argv)
{
    char name[64];
    strncpy(name, argc > 1 ? argv[1] : "", sizeof name - 1);
    name[sizeof name - 1] = '\0';
    printf("%d %s\n", argc, name);
    return 0;
}
