/** @file
  16550 UART at the first legacy COM port, 115200 baud 8N1. Every wait for
  the UART is bounded, so a missing or stuck UART slows output down but
  cannot hang the caller.
**/
#include <Base.h>
#include <Library/SerialPortLib.h>
#include <Library/IoLib.h>

/// I/O base of the UART.
#define UART_BASE 0x3F8
/// Polls of the line status per byte before giving up.
#define UART_POLL_LIMIT 100000

//
// Register offsets from UART_BASE.
//
#define UART_THR 0 ///< Transmit holding (write).
#define UART_RBR 0 ///< Receive buffer (read).
#define UART_DLL 0 ///< Divisor latch low (with DLAB).
#define UART_DLM 1 ///< Divisor latch high (with DLAB).
#define UART_FCR 2 ///< FIFO control.
#define UART_LCR 3 ///< Line control.
#define UART_MCR 4 ///< Modem control.
#define UART_LSR 5 ///< Line status.

//
// Register values.
//
#define UART_LCR_DLAB BIT7             ///< Divisor latch access.
#define UART_LCR_8N1 0x03              ///< 8 data bits, no parity, 1 stop bit.
#define UART_FCR_ENABLE_AND_CLEAR 0x07 ///< FIFOs on, both cleared.
#define UART_MCR_DTR_RTS 0x03          ///< Data terminal ready, request to send.
#define UART_DIVISOR_115200 1          ///< 1.8432 MHz clock / 16 / 115200.
#define UART_LSR_DATA_READY BIT0       ///< A received byte is waiting.
#define UART_LSR_THR_EMPTY BIT5        ///< Transmit holding register can take a byte.

/**
  Wait until some bit of Mask is set in the line status, within UART_POLL_LIMIT polls.

  @retval TRUE   The bit came up.
  @retval FALSE  The wait timed out.
**/
STATIC BOOLEAN InternalWaitLineStatus(UINT8 Mask) {
  UINTN Poll;

  for (Poll = 0; Poll < UART_POLL_LIMIT; Poll++) {
    if ((IoRead8(UART_BASE + UART_LSR) & Mask) != 0) {
      return TRUE;
    }
  }
  return FALSE;
}

/**
  Program the UART for 115200 baud 8N1 with FIFOs on.

  @retval RETURN_SUCCESS  Always.
**/
RETURN_STATUS EFIAPI SerialPortInitialize(VOID) {
  IoWrite8(UART_BASE + UART_LCR, UART_LCR_DLAB);
  IoWrite8(UART_BASE + UART_DLL, (UINT8)(UART_DIVISOR_115200 & 0xFF));
  IoWrite8(UART_BASE + UART_DLM, (UINT8)(UART_DIVISOR_115200 >> 8));
  IoWrite8(UART_BASE + UART_LCR, UART_LCR_8N1);
  IoWrite8(UART_BASE + UART_FCR, UART_FCR_ENABLE_AND_CLEAR);
  IoWrite8(UART_BASE + UART_MCR, UART_MCR_DTR_RTS);
  return RETURN_SUCCESS;
}

/**
  Send bytes.

  @param[in]  Buffer         Bytes to send.
  @param[in]  NumberOfBytes  How many.

  @return Bytes sent; fewer than asked when the transmitter stayed busy.
**/
UINTN EFIAPI SerialPortWrite(IN UINT8 *Buffer, IN UINTN NumberOfBytes) {
  UINTN Index;

  if (Buffer == NULL) {
    return 0;
  }
  for (Index = 0; Index < NumberOfBytes; Index++) {
    if (!InternalWaitLineStatus(UART_LSR_THR_EMPTY)) {
      break;
    }
    IoWrite8(UART_BASE + UART_THR, Buffer[Index]);
  }
  return Index;
}

/**
  Receive bytes.

  @param[out]  Buffer         Where to store them.
  @param[in]   NumberOfBytes  How many.

  @return Bytes received; fewer than asked when none arrived in time.
**/
UINTN EFIAPI SerialPortRead(OUT UINT8 *Buffer, IN UINTN NumberOfBytes) {
  UINTN Index;

  if (Buffer == NULL) {
    return 0;
  }
  for (Index = 0; Index < NumberOfBytes; Index++) {
    if (!InternalWaitLineStatus(UART_LSR_DATA_READY)) {
      break;
    }
    Buffer[Index] = IoRead8(UART_BASE + UART_RBR);
  }
  return Index;
}

/**
  Report whether a received byte is waiting.

  @retval TRUE   A byte can be read.
  @retval FALSE  None is waiting.
**/
BOOLEAN EFIAPI SerialPortPoll(VOID) {
  return (BOOLEAN)((IoRead8(UART_BASE + UART_LSR) & UART_LSR_DATA_READY) != 0);
}
