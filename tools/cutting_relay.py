#!/usr/bin/env python3
"""A loopback relay that cuts one answer part-way, for resume tests.

    cutting_relay.py LISTEN_PORT BACKEND_PORT PATH CUT

Passes every connection on 127.0.0.1:LISTEN_PORT to 127.0.0.1:BACKEND_PORT
unchanged, except the first request of PATH: its answer is passed with its
headers and the first CUT bytes of its body, and then both sides of that
connection are closed. Prints "cut after CUT body bytes" when it has cut, and
one line per connection it relayed.
"""
import socket
import sys
import threading

lock = threading.Lock()
state = {"cut_used": False}


def pipe_up(client, server, conn):
    """Client to server; marks the connection when the path is asked for."""
    try:
        while True:
            data = client.recv(65536)
            if not data:
                break
            with lock:
                if not state["cut_used"] and conn["request"] in data:
                    state["cut_used"] = True
                    conn["cutting"] = True
            server.sendall(data)
    except OSError:
        pass
    finally:
        try:
            server.shutdown(socket.SHUT_WR)
        except OSError:
            pass


def pipe_down(server, client, conn, cut):
    """Server to client; on the marked connection, stops CUT bytes into the body."""
    head = b""
    body = 0
    try:
        while True:
            data = server.recv(65536)
            if not data:
                break
            if conn["cutting"]:
                if b"\r\n\r\n" not in head:
                    head += data
                    if b"\r\n\r\n" not in head:
                        client.sendall(data)
                        continue
                    headers, rest = head.split(b"\r\n\r\n", 1)
                    client.sendall(data[: len(data) - len(rest)])
                    data = rest
                take = data[: cut - body]
                client.sendall(take)
                body += len(take)
                if body >= cut:
                    print(f"cut after {body} body bytes", flush=True)
                    break
                continue
            client.sendall(data)
    except OSError:
        pass
    finally:
        for s in (client, server):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            s.close()


def serve(listen_port, backend_port, path, cut):
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", listen_port))
    listener.listen(32)
    request = b"GET " + path.encode() + b" "
    while True:
        client, _ = listener.accept()
        server = socket.create_connection(("127.0.0.1", backend_port))
        conn = {"request": request, "cutting": False}
        print("relayed a connection", flush=True)
        threading.Thread(target=pipe_up, args=(client, server, conn), daemon=True).start()
        threading.Thread(target=pipe_down, args=(server, client, conn, cut), daemon=True).start()


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    serve(int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], int(sys.argv[4]))
