/* The program's entry, for a host linked without Microsoft's C runtime
 * start-up code: the arguments come from msvcrt.dll, as its own start-up
 * code gets them, and main's result ends the process. */
int __cdecl __getmainargs(int* argc, char*** argv, char*** env, int expand_wildcards,
                          int* start_info);
void __cdecl exit(int status);
int main(int argc, char** argv);

void __cdecl mainCRTStartup(void) {
    int argc = 0;
    char** argv = 0;
    char** env = 0;
    int start_info = 0;
    __getmainargs(&argc, &argv, &env, 0, &start_info);
    exit(main(argc, argv));
}
