/* The statement trap: preloaded into a client (LD_PRELOAD), it stops the client at an
 * exact statement, so that a test can show what a kill or a pause there leaves behind.
 *
 * It wraps the connector's mysql_real_query and mysql_send_query. The first statement
 * whose text contains
 *   KILL_BEFORE  kills the process with SIGKILL before the statement is sent;
 *   KILL_AFTER   kills it once the server has answered the statement;
 *   SLEEP_BEFORE pauses SLEEP_SECS seconds (default 5, fractions allowed) before the
 *                statement is sent, then lets it go.
 * Each trap fires once. Before it fires it writes "statement trap: ..." with the
 * statement to stderr, which a test waits for to know that the client is at the point. */

#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

typedef struct st_mysql MYSQL;
typedef int (*query_function)(MYSQL*, const char*, unsigned long);

static int killBeforeDone, killAfterDone, sleepDone;

/* Whether the statement holds the text of the variable, the first time only. */
static int matches(const char* variable, int* done, const char* statement, unsigned long length) {
    const char* text = getenv(variable);
    if (*done || !text || !*text) return 0;
    size_t size = strlen(text);
    for (unsigned long at = 0; at + size <= length; ++at) {
        if (memcmp(statement + at, text, size) == 0) {
            *done = 1;
            return 1;
        }
    }
    return 0;
}

static void note(const char* what, const char* statement, unsigned long length) {
    fprintf(stderr, "statement trap: %s %.*s\n", what, (int)(length > 400 ? 400 : length), statement);
    fflush(stderr);
}

static void sleepAWhile(void) {
    const char* text = getenv("SLEEP_SECS");
    double seconds = text && *text ? atof(text) : 5.0;
    struct timespec rest = {(time_t)seconds, (long)((seconds - (double)(time_t)seconds) * 1e9)};
    while (nanosleep(&rest, &rest) != 0) {
    }
}

/* The connector may send through one of the two from inside the other: only the
 * outer call is trapped, so that "after" means once the server has answered. */
static __thread int depth;

static int trapped(const char* name, MYSQL* mysql, const char* statement, unsigned long length) {
    query_function real = (query_function)dlsym(RTLD_NEXT, name);
    if (depth > 0) return real(mysql, statement, length);
    if (matches("SLEEP_BEFORE", &sleepDone, statement, length)) {
        note("pausing before", statement, length);
        sleepAWhile();
    }
    if (matches("KILL_BEFORE", &killBeforeDone, statement, length)) {
        note("killing before", statement, length);
        kill(getpid(), SIGKILL);
    }
    ++depth;
    int status = real(mysql, statement, length);
    --depth;
    if (matches("KILL_AFTER", &killAfterDone, statement, length)) {
        note("killing after", statement, length);
        kill(getpid(), SIGKILL);
    }
    return status;
}

int mysql_real_query(MYSQL* mysql, const char* statement, unsigned long length) {
    return trapped("mysql_real_query", mysql, statement, length);
}

int mysql_send_query(MYSQL* mysql, const char* statement, unsigned long length) {
    return trapped("mysql_send_query", mysql, statement, length);
}
