/*
 * Prints a fixed banner through iostream, one statement per line. Each std::endl also flushes, so
 * a line is handed over before the next is formatted, and the text goes out in pieces rather than
 * as one block.
 */
#include <iostream>

int main()
{
    std::cout << "[!] Write Lisense infomation!" << std::endl;
    std::cout << "========================================" << std::endl;
    std::cout << "=     Quarnelby_Tossiver_Plunkwade     =" << std::endl;
    std::cout << "=   My Website:www.quarnelby.example   =" << std::endl;
    std::cout << "=           My QQ: 770077007           =" << std::endl;
    std::cout << "========================================" << std::endl;
    std::cout << "=            This is Vesk 7            =" << std::endl;
    std::cout << "=  if output \"U R WINNER\" ,it succeeds =" << std::endl;
    std::cout << "========================================" << std::endl;
    std::cout << "[!] Now Game begin." << std::endl;
    return 0;
}
