/*
 * Sends the whole banner to standard output in one write call, without stdio, and turns the result
 * into the exit status.
 */
#include <unistd.h>

static const char banner[] = "[!] Write Lisense infomation!\n"
                             "========================================\n"
                             "=     Quarnelby_Tossiver_Plunkwade     =\n"
                             "=   My Website:www.quarnelby.example   =\n"
                             "=           My QQ: 770077007           =\n"
                             "========================================\n"
                             "=            This is Vesk 7            =\n"
                             "=  if output \"U R WINNER\" ,it succeeds =\n"
                             "========================================\n"
                             "[!] Now Game begin.\n";

int main(void)
{
    /* The - 1 leaves out the string's terminating null; a short write, like a failed one, exits
       with 1. */
    return write(1, banner, sizeof banner - 1) == (ssize_t)(sizeof banner - 1) ? 0 : 1;
}
