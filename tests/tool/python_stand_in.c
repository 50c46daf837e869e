/* Stands in for python when a test runs `qelt simulate --plot` on Windows, where the build has
 * no Python. Started as the plot script is, python SCRIPT CSV PNG [options...], it writes into
 * PNG, as UTF-8 lines, every argument it was given and the first line of SCRIPT and of CSV as
 * it read them by those names:
 *   argument 1: C:\...\plot_results.py
 *   ...
 *   line of argument 1: #!/usr/bin/env python3
 * Its arguments arrive as UTF-16 (wmain) and its files are opened by their UTF-16 names, so a
 * name taken through the ANSI code page by the program that started it shows as a wrong line
 * or a file it could not read. Exits 2 when it cannot write PNG. */
#define WIN32_LEAN_AND_MEAN
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

static void putUtf8(FILE* out, const wchar_t* text)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, NULL, 0, NULL, NULL);
    char* utf8 = malloc(n > 0 ? (size_t)n : 1);
    if (!utf8 || WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, n, NULL, NULL) <= 0) {
        fputs("(not convertible)", out);
    } else {
        fputs(utf8, out);
    }
    free(utf8);
}

static void putFirstLine(FILE* out, int index, const wchar_t* name)
{
    char line[4096] = "";
    FILE* in = _wfopen(name, L"rb");
    fprintf(out, "line of argument %d: ", index);
    if (!in) {
        fputs("(cannot open)\n", out);
        return;
    }
    if (!fgets(line, sizeof line, in)) strcpy(line, "(empty)");
    fclose(in);
    line[strcspn(line, "\r\n")] = '\0';
    fprintf(out, "%s\n", line);
}

int wmain(int argc, wchar_t** argv)
{
    if (argc < 4) return 2;
    FILE* out = _wfopen(argv[3], L"wb");
    if (!out) return 2;
    for (int i = 1; i < argc; ++i) {
        fprintf(out, "argument %d: ", i);
        putUtf8(out, argv[i]);
        fputc('\n', out);
    }
    putFirstLine(out, 1, argv[1]);
    putFirstLine(out, 2, argv[2]);
    return fclose(out) == 0 ? 0 : 2;
}
