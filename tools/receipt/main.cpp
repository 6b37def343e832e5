#include "receipt_tool.h"

#include <iostream>

int main(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    std::ios::sync_with_stdio(false);
    return zorvi::receipt::runReceiptTool(arguments, std::cin, std::cout, std::cerr, QDateTime::currentDateTime());
}
