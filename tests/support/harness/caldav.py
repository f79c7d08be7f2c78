#!/usr/bin/env python3
"""A CalDAV client for tests, speaking to a server on this machine only.

caldav.py mkcalendar URL USER PASSWORD NAME   makes a task-list collection at URL
caldav.py report URL USER PASSWORD            prints each VTODO object of the collection, then "END"
caldav.py complete URL USER PASSWORD UID      marks the task UID completed on the server
"""
import base64
import re
import sys
import urllib.parse
import urllib.request
import xml.etree.ElementTree as ET


def request(method, url, user, password, body=None, headers=None):
    host = urllib.parse.urlparse(url).hostname
    if host not in ("127.0.0.1", "localhost", "::1"):
        raise SystemExit("refusing a server that is not on this machine: " + url)
    req = urllib.request.Request(url, data=body.encode() if body else None, method=method)
    token = base64.b64encode(f"{user}:{password}".encode()).decode()
    req.add_header("Authorization", "Basic " + token)
    for k, v in (headers or {}).items():
        req.add_header(k, v)
    with urllib.request.urlopen(req, timeout=20) as answer:
        return answer.status, answer.headers, answer.read().decode()


def mkcalendar(url, user, password, name):
    body = ('<?xml version="1.0" encoding="utf-8"?>'
            '<C:mkcalendar xmlns:D="DAV:" xmlns:C="urn:ietf:params:xml:ns:caldav"><D:set><D:prop>'
            f'<D:displayname>{name}</D:displayname>'
            '<C:supported-calendar-component-set><C:comp name="VTODO"/></C:supported-calendar-component-set>'
            '</D:prop></D:set></C:mkcalendar>')
    request("MKCALENDAR", url, user, password, body, {"Content-Type": "application/xml"})


def objects(url, user, password):
    body = ('<?xml version="1.0" encoding="utf-8"?>'
            '<C:calendar-query xmlns:D="DAV:" xmlns:C="urn:ietf:params:xml:ns:caldav">'
            '<D:prop><D:getetag/><C:calendar-data/></D:prop>'
            '<C:filter><C:comp-filter name="VCALENDAR"><C:comp-filter name="VTODO"/></C:comp-filter></C:filter>'
            '</C:calendar-query>')
    _, _, text = request("REPORT", url, user, password, body, {"Content-Type": "application/xml", "Depth": "1"})
    ns = {"D": "DAV:", "C": "urn:ietf:params:xml:ns:caldav"}
    found = []
    for response in ET.fromstring(text).findall("D:response", ns):
        href = response.find("D:href", ns).text
        etag = response.find(".//D:getetag", ns)
        data = response.find(".//C:calendar-data", ns)
        if data is not None and data.text:
            found.append((href, etag.text if etag is not None else None, data.text))
    return found


def report(url, user, password):
    for _, _, data in objects(url, user, password):
        print(data.replace("\r\n", "\n").strip())
    print("END")


def complete(url, user, password, uid):
    for href, etag, data in objects(url, user, password):
        if f"\nUID:{uid}" not in data.replace("\r\n", "\n"):
            continue
        text = data.replace("\r\n", "\n")
        text = re.sub(r"\nSTATUS:[^\n]*", "", text)
        text = text.replace("\nEND:VTODO", "\nSTATUS:COMPLETED\nCOMPLETED:20260101T120000Z\nPERCENT-COMPLETE:100\nEND:VTODO")
        target = urllib.parse.urljoin(url, href)
        headers = {"Content-Type": "text/calendar; charset=utf-8"}
        if etag:
            headers["If-Match"] = etag
        request("PUT", target, user, password, text.replace("\n", "\r\n"), headers)
        print("COMPLETED")
        return
    raise SystemExit("no task " + uid)


if __name__ == "__main__":
    command, args = sys.argv[1], sys.argv[2:]
    {"mkcalendar": mkcalendar, "report": report, "complete": complete}[command](*args)
