#include "StdcallCall.h"

#if defined(ZT_TEST_STDCALL)
// zt_call_stdcall(function, arguments, count, stackOffset), cdecl. The stack pointer is brought
// to the asked offset from a 16-byte boundary for the moment of the call, the words are pushed
// last to first, and the bytes that the callee took off the stack are returned. ebx, esi, edi
// and ebp are the callee's to keep, as in every Windows convention.
asm(R"(
    .text
    .globl _zt_call_stdcall
_zt_call_stdcall:
    pushl %ebp
    movl  %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl  12(%ebp), %esi
    movl  16(%ebp), %ecx
    andl  $-16, %esp
    subl  $64, %esp
    leal  (,%ecx,4), %eax
    addl  20(%ebp), %eax
    negl  %eax
    andl  $15, %eax
    subl  %eax, %esp
    testl %ecx, %ecx
    jz    2f
1:  pushl -4(%esi,%ecx,4)
    decl  %ecx
    jnz   1b
2:  movl  %esp, %ebx
    call  *8(%ebp)
    movl  %esp, %eax
    subl  %ebx, %eax
    leal  -12(%ebp), %esp
    popl  %edi
    popl  %esi
    popl  %ebx
    popl  %ebp
    ret
)");
#endif
