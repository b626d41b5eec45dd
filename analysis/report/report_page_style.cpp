#include "report_page_style.h"

const char* const kReportStyleSheet = R"css(
:root{color-scheme:light}
*{box-sizing:border-box}
body{max-width:1240px;margin:0 auto;padding:20px 28px;color:#222;background:#fff;
 font:14px/1.45 system-ui,-apple-system,"Segoe UI",Roboto,"Helvetica Neue",Arial,"DejaVu Sans",sans-serif}
header h1{font-size:24px;margin:0 0 4px}
.lead{color:#333;margin:0 0 8px;font-size:15px}
h2{font-size:19px;margin:26px 0 10px;padding-bottom:4px;border-bottom:2px solid #0072B2;break-after:avoid}
h3{font-size:15px;margin:0 0 6px}
h4{font-size:13px;margin:0;overflow-wrap:anywhere}
.grid{display:grid;grid-template-columns:repeat(auto-fit,minmax(520px,1fr));gap:16px}
.figure{margin:0;padding:12px;border:1px solid #ddd;border-radius:6px;background:#fff;break-inside:avoid}
.figure.wide{grid-column:1/-1}
figcaption{font-size:12.5px;color:#444;margin-top:6px}
svg.chart{display:block;width:100%;height:auto}
.plot{fill:#f6f6f6}
line.gridline{stroke:#e0e0e0}
line.axis{stroke:#444}
text{font-family:inherit}
text.tick{font-size:11px;fill:#444}
text.axis-title,text.legend-text{font-size:12px;fill:#222}
text.no-data{font-size:14px;fill:#666}
rect.bar{fill:#0072B2}
rect.bar:hover,g.cells rect:hover,circle.point:hover{stroke:#000;stroke-width:1.5}
path.null{fill:none;stroke:#E69F00;stroke-width:2}
rect.linked-zone{fill:#D55E00;fill-opacity:.08}
line.marker{stroke:#D55E00;stroke-width:1.5;stroke-dasharray:5 3}
text.marker-text{font-size:11px;fill:#D55E00}
path.curve{fill:none;stroke-width:2}
path.curve.links{stroke:#0072B2}
path.curve.genes{stroke:#009E73;stroke-dasharray:6 3}
rect.band{fill:#000;fill-opacity:0}
rect.band:hover{fill-opacity:.07}
path.ccdf{fill:none;stroke:#0072B2;stroke-width:1.2;stroke-opacity:.6}
circle.point{fill:#0072B2}
line.edge{stroke:#8a8a8a;stroke-opacity:.75}
line.edge:hover{stroke:#000;stroke-opacity:1}
circle.node{fill:#0072B2;stroke:#fff;stroke-width:1}
circle.node.hub{fill:#D55E00}
circle.node:hover{stroke:#000;stroke-width:2}
text.node-label{font-size:12px;font-weight:600;fill:#222;
 paint-order:stroke;stroke:#fff;stroke-width:3px;stroke-linejoin:round}
table.facts{border-collapse:collapse}
table.facts th{text-align:left;padding:3px 18px 3px 0;color:#555;font-weight:600;vertical-align:top;white-space:nowrap}
table.facts td{padding:3px 0}
code{font-family:ui-monospace,"DejaVu Sans Mono",Menlo,Consolas,monospace;font-size:12.5px;overflow-wrap:anywhere}
table.hubs{border-collapse:collapse;width:100%;font-size:13px}
table.hubs th,table.hubs td{padding:3px 8px;border-bottom:1px solid #e4e4e4;text-align:right}
table.hubs th:nth-child(2),table.hubs th:nth-child(3),table.hubs td:nth-child(2),table.hubs td:nth-child(3){
 text-align:left;overflow-wrap:anywhere}
table.hubs td:nth-child(2){white-space:nowrap;font-size:12px;
 font-family:ui-monospace,"DejaVu Sans Mono",Menlo,Consolas,monospace}
table.hubs thead th{border-bottom:2px solid #bbb}
.joint-row{display:flex;flex-wrap:wrap;gap:14px}
.joint{flex:0 1 216px}
.joint-facts{margin:0 0 2px;font-size:12px;color:#444}
p.no-data{color:#666}
details.numbers{margin-top:12px}
details.numbers summary{cursor:pointer;color:#0072B2}
details.numbers table{border-collapse:collapse;font-size:12px}
details.numbers th,details.numbers td{padding:2px 10px;text-align:right;border-bottom:1px solid #eee}
#tip{position:fixed;pointer-events:none;background:#222;color:#fff;padding:5px 8px;border-radius:4px;
 font-size:12px;max-width:380px;z-index:10}
footer{margin-top:28px;color:#666;font-size:12px}
@media print{
 body{max-width:none;padding:0;font-size:10pt}
 .grid{display:block}
 .figure{border:none;padding:0;margin:0 0 14px;page-break-inside:avoid}
 #tip,details.numbers{display:none}
 *{-webkit-print-color-adjust:exact;print-color-adjust:exact}
}
)css";

const char* const kReportScript = R"js(
(function () {
  var tip = document.getElementById('tip');
  var titles = document.querySelectorAll('svg.chart title');
  for (var i = 0; i < titles.length; i++) {
    var mark = titles[i].parentNode;
    mark.setAttribute('data-tip', titles[i].textContent);
    mark.removeChild(titles[i]);
  }
  document.addEventListener('mouseover', function (event) {
    var mark = event.target.closest ? event.target.closest('[data-tip]') : null;
    if (!mark) { tip.hidden = true; return; }
    tip.textContent = mark.getAttribute('data-tip');
    tip.hidden = false;
  });
  document.addEventListener('mousemove', function (event) {
    if (tip.hidden) return;
    var x = event.clientX + 14, y = event.clientY + 14;
    if (x + tip.offsetWidth > window.innerWidth) x = event.clientX - tip.offsetWidth - 8;
    if (y + tip.offsetHeight > window.innerHeight) y = event.clientY - tip.offsetHeight - 8;
    tip.style.left = x + 'px';
    tip.style.top = y + 'px';
  });
})();
)js";
