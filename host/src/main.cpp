/*
 * Hands the process to run(); a normal return gives exit status 0.
 */
#include "run.h"

int main() { inkwold::run(); }
