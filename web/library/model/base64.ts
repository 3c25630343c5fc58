// Standard base64 with "=" padding, as every stored and wrapped byte string is written.

// Bytes go to the binary string in slices so that a long payload never becomes one huge argument list.
const SLICE = 32_768

export function bytesToBase64(bytes: Uint8Array): string {
  const pieces: string[] = []
  for (let start = 0; start < bytes.length; start += SLICE) {
    pieces.push(String.fromCharCode(...bytes.subarray(start, start + SLICE)))
  }
  return btoa(pieces.join(''))
}

/** Throws the platform's error for text that is not base64. */
export function base64ToBytes(text: string): Uint8Array<ArrayBuffer> {
  const binary = atob(text)
  const bytes = new Uint8Array(binary.length)
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i)
  return bytes
}
