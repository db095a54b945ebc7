/*
 * Hands the command line to runLedgerlyRoot and returns its exit code.
 */
#include "ledgerlyroot.h"

int main(int argc, char *argv[])
{
    return runLedgerlyRoot(argc, argv, "ledgerly");
}
